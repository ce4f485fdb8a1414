/*
 * Finds this machine's cloud set-up on disk and turns it into a usable account. lookUpAccount()
 * reads cloud.json for a backend and opens that store through the environment's openStore. It then
 * fetches or creates the account and loads the account's key file, comparing the key's check with
 * the one the store holds. A key file is read only when it is a private regular file of the
 * current user. Key files are only ever created, never replaced: they are written under a
 * temporary name and then linked into place. Failures arrive as CloudError, and lookUpAccount
 * turns them into a status: transient codes mean unreachable, all others unavailable.
 */
#include "KorvaneKit/platform/cloud/CloudSetup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "KorvaneKit/platform/AtomicFile.h"
#include "KorvaneKit/platform/FileDescriptor.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/platform/cloud/SqliteStore.h"
#include "KorvaneKit/support/Uuid.h"

namespace korvane::cloud {
namespace {

// Stripped before the rest goes to SqliteStore: "sqlite:/data/k.db" opens "/data/k.db".
constexpr std::string_view sqlitePrefix = "sqlite:";

std::string systemError() {
    // Reads errno when called, so it is called right after the failing system call, before
    // anything else may change errno.
    return std::strerror(errno);
}

}  // namespace

CloudEnvironment CloudEnvironment::forThisProcess() {
    CloudEnvironment environment;
    environment.configDirectory = cloudConfigDirectory();
    environment.containerDirectory = paths::containerDirectory();
    // machineIDFile keeps its default and stoppedChanged stays empty.
    environment.openStore = openBackend;
    return environment;
}

std::filesystem::path cloudConfigDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute value is used. An unset, empty or relative value such as "cfg" falls back
    // to the home folder's .config/korvane.
    if (config && *config == '/') {
        return std::filesystem::path(config) / "korvane";
    }
    return std::filesystem::path(paths::userHomeDirectoryPath()) / ".config" / "korvane";
}

std::optional<std::string> readBackend(const std::filesystem::path& configDirectory) {
    const auto file = configDirectory / "cloud.json";
    std::optional<std::string> text;
    try {
        text = readOwnSettingsFile(file);
    } catch (const std::exception& error) {
        throw CloudError(code::invalidArguments,
                         "cannot read " + file.string() + ": " + error.what());
    }
    // No text means no file: the caller treats that as signed out.
    if (!text) {
        return std::nullopt;
    }
    // With exceptions off, bad JSON parses to a discarded value that is_object() rejects.
    // Malformed text therefore gets the same error as a wrong shape.
    const auto json = nlohmann::json::parse(*text, nullptr, false);
    if (!json.is_object() || !json.contains("backend") || !json["backend"].is_string()) {
        throw CloudError(code::invalidArguments,
                         file.string() + R"( must hold {"backend": "sqlite:/absolute/path"} or )"
                                         R"({"backend": "postgresql://…"})");
    }
    return json["backend"].get<std::string>();
}

std::unique_ptr<CloudStore> openBackend(const std::string& backend) {
    if (backend.starts_with(sqlitePrefix)) {
        return std::make_unique<SqliteStore>(backend.substr(sqlitePrefix.size()));
    }
    // The text itself is not repeated: a mistyped server address may hold a password.
    if (backend.starts_with("postgresql://") || backend.starts_with("postgres://")) {
        throw CloudError(code::invalidArguments, "this program does not open PostgreSQL stores");
    }
    throw CloudError(code::invalidArguments,
                     "the backend in cloud.json is not a postgresql:// or sqlite: address "
                     "(expected postgresql://user@host/database or sqlite:/absolute/path)");
}

std::filesystem::path keyFilePath(const std::filesystem::path& configDirectory,
                                  const std::string& account) {
    // Example: account "abc" gives <config>/keys/abc.key. The identifier is not checked here.
    return configDirectory / "keys" / (account + ".key");
}

bool isValidAccountIdentifier(const std::string& account) {
    // Dots and slashes are refused, so an identifier from the store can never make keyFilePath
    // point outside keys/. A 36-character UUID text of hex digits and dashes passes.
    return !account.empty() && account.size() <= 64 &&
           std::all_of(account.begin(), account.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-';
           });
}

std::optional<AccountKey> loadAccountKey(const std::filesystem::path& configDirectory,
                                         const std::string& account, const std::string& keyCheck,
                                         std::string& problem) {
    const auto file = keyFilePath(configDirectory, account);
    // O_NOFOLLOW makes the open fail when the file is a symlink. O_NONBLOCK keeps the open from
    // blocking on a FIFO, which fstat then rejects as not regular.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen()) {
        problem = errno == ENOENT
                      ? "no key file " + file.string() +
                            ": copy it from the machine that set up the cloud account"
                      : "cannot read the key file " + file.string() + ": " + systemError();
        return std::nullopt;
    }
    struct stat info {};
    // The checks use the opened descriptor, so they describe the very file that is read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        problem = "the key file " + file.string() + " is not a regular file of this user";
        return std::nullopt;
    }
    // 077 covers all group and other bits: modes 0600 and 0400 pass, 0640 fails.
    if ((info.st_mode & 077) != 0) {
        problem = "the key file " + file.string() +
                  " may be read by other users and is not used: make it private (chmod 600)";
        return std::nullopt;
    }
    // One read of at most 1024 bytes. A key written by createKeyFile is 44 characters and a
    // newline. A failed read leaves empty text, which then fails to decode.
    std::string text(1024, '\0');
    const ssize_t length = ::read(fd.get(), text.data(), text.size());
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    // Drops the trailing newline createKeyFile writes, plus any CR or spaces.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    auto key = AccountKey::fromBase64(text);
    if (!key) {
        problem = "the key file " + file.string() + " does not hold a key";
        return std::nullopt;
    }
    // Only the check tells the account's key apart from any other valid 32 bytes.
    if (key->keyCheck() != keyCheck) {
        problem = "the key in " + file.string() + " is not the cloud account's key";
        return std::nullopt;
    }
    return key;
}

bool createKeyFile(const std::filesystem::path& configDirectory, const std::string& account,
                   const AccountKey& key) {
    const auto file = keyFilePath(configDirectory, account);
    try {
        paths::createPrivateDirectories(file.parent_path());
    } catch (const std::exception& error) {
        // Rethrown as CloudError, so callers such as lookUpAccount catch one error type.
        throw CloudError(code::internalError, error.what());
    }
    // Written under a temporary name, then linked into place: link() fails on an existing
    // file where a rename would replace it.
    const auto temporary = file.parent_path() / ("." + account + ".key." + Uuid::random().text());
    {
        FileDescriptor fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isOpen()) {
            throw CloudError(code::internalError,
                             "cannot write the key file " + file.string() + ": " + systemError());
        }
        try {
            writeFully(fd.get(), key.base64() + "\n", temporary.string());
        } catch (const std::exception& error) {
            ::unlink(temporary.c_str());
            throw CloudError(code::internalError, error.what());
        }
        // The contents reach the disk before the name is linked in.
        if (::fsync(fd.get()) != 0) {
            ::unlink(temporary.c_str());
            throw CloudError(code::internalError,
                             "cannot write the key file " + file.string() + ": " + systemError());
        }
    }
    const int linked = ::link(temporary.c_str(), file.c_str());
    // errno is saved because the unlink that follows may overwrite it.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked != 0) {
        if (linkError == EEXIST) {
            // An existing key file is left as it is; the temporary name was already removed.
            return false;
        }
        throw CloudError(code::internalError, "cannot write the key file " + file.string() + ": " +
                                                  std::strerror(linkError));
    }
    return true;
}

AccountLookup lookUpAccount(const CloudEnvironment& environment) {
    AccountLookup lookup;
    auto fail = [&](const CloudError& error) {
        // Clears store and account so that a caller never gets a half-found account; backend keeps
        // the cloud.json text.
        lookup.status = CloudError::isTransient(error.code()) ? AccountLookup::Status::unreachable
                                                              : AccountLookup::Status::unavailable;
        lookup.problem = error.what();
        lookup.store.reset();
        lookup.account.reset();
        return lookup;
    };
    try {
        const auto backend = readBackend(environment.configDirectory);
        if (!backend) {
            // No cloud.json: the status stays signedOut and every other field is empty.
            return lookup;
        }
        lookup.backend = *backend;
        lookup.store = environment.openStore(*backend);
        lookup.account = lookup.store->account();
        // No account yet means an empty store, which this machine then sets up.
        if (!lookup.account) {
            const std::string identifier = Uuid::random().text();
            const auto key = AccountKey::generate();
            // The key file is written before the account exists in the store, so once the account
            // is visible its key is already on this machine.
            createKeyFile(environment.configDirectory, identifier, key);
            // The returned account may be another machine's, created first; the identifiers then
            // differ.
            lookup.account = lookup.store->createAccount(CloudAccount{identifier, key.keyCheck()});
            if (lookup.account->identifier != identifier) {
                // Another machine was first: the key just written belongs to no account.
                std::error_code ignored;
                std::filesystem::remove(keyFilePath(environment.configDirectory, identifier),
                                        ignored);
            }
        }
        // The store's identifier becomes a file name below, so it is checked first.
        if (!isValidAccountIdentifier(lookup.account->identifier)) {
            return fail(
                CloudError(code::badContainer, "the store's account identifier is invalid"));
        }
        std::string problem;
        lookup.key = loadAccountKey(environment.configDirectory, lookup.account->identifier,
                                    lookup.account->keyCheck, problem);
        if (!lookup.key) {
            // A missing or wrong key is not transient: the status is unavailable, with
            // loadAccountKey's one-line reason.
            lookup.status = AccountLookup::Status::unavailable;
            lookup.problem = problem;
            return lookup;
        }
        lookup.status = AccountLookup::Status::available;
        return lookup;
    } catch (const CloudError& error) {
        return fail(error);
    }
}

}  // namespace korvane::cloud
