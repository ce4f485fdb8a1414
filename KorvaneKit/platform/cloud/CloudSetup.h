#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KorvaneKit/platform/cloud/AccountKey.h"
#include "KorvaneKit/platform/cloud/CloudStore.h"

namespace korvane::cloud {

// Where this machine's cloud set-up lives and how a backend is opened.
struct CloudEnvironment {
    // $XDG_CONFIG_HOME/korvane (or ~/.config/korvane): cloud.json and keys/.
    std::filesystem::path configDirectory;
    // Read to notice that the saved state came from another machine.
    std::filesystem::path machineIDFile = "/etc/machine-id";
    // The container whose database the engine keeps in step; part of the device's identity.
    std::filesystem::path containerDirectory;
    // Opens the store a backend text names; throws CloudError.
    std::function<std::unique_ptr<CloudStore>(const std::string& backend)> openStore;
    // Told, on an engine's thread, when that engine cannot sync until the set-up is mended
    // (`problem` says why: cloud.json cannot be read, the store cannot be used, the account's
    // key is missing or unusable) and when it can again (empty). `engine` tells the engines of
    // a process apart. A store out of reach for a while is no such problem: it is tried again.
    std::function<void(const void* engine, const std::string& problem)> stoppedChanged;

    // This process's set-up: the config folder from the environment, the container of
    // paths::containerDirectory(), and openBackend().
    static CloudEnvironment forThisProcess();
};

// $XDG_CONFIG_HOME/korvane, else ~/.config/korvane. Creates nothing.
std::filesystem::path cloudConfigDirectory();

// The backend named in `configDirectory`/cloud.json ({"backend": "sqlite:/absolute/path"}),
// or none when there is no such file (signed out). Throws CloudError (12) naming the file
// when it cannot be read or holds anything else.
std::optional<std::string> readBackend(const std::filesystem::path& configDirectory);

// Opens "sqlite:/absolute/path" as a SqliteStore; throws CloudError (12) for any other text.
std::unique_ptr<CloudStore> openBackend(const std::string& backend);

// keys/<account>.key in the config folder.
std::filesystem::path keyFilePath(const std::filesystem::path& configDirectory,
                                  const std::string& account);

// Whether `account` may name a key file: 1 to 64 letters, digits and dashes.
bool isValidAccountIdentifier(const std::string& account);

// The key of `account` from its key file, when the file is a regular file of this user that
// no one else may read, holds one key in base64 and matches `keyCheck`. Otherwise none, and
// `problem` says why in one line naming the file.
std::optional<AccountKey> loadAccountKey(const std::filesystem::path& configDirectory,
                                         const std::string& account, const std::string& keyCheck,
                                         std::string& problem);

// Writes `key` to the account's key file (0600, folders 0700). Never replaces an existing
// file: returns false when one is there. Throws CloudError when it cannot be written.
bool createKeyFile(const std::filesystem::path& configDirectory, const std::string& account,
                   const AccountKey& key);

// What a machine finds when it looks for its account.
struct AccountLookup {
    enum class Status {
        // No cloud.json: the user has not set up sync (or turned it off).
        signedOut,
        // The set-up, the store or the key cannot be used now; `problem` says why.
        unavailable,
        // The store is unreachable for now (a transient failure); nothing changed.
        unreachable,
        available,
    };
    Status status = Status::signedOut;
    // The store cloud.json names, as written there; empty without one.
    std::string backend;
    std::string problem;
    std::shared_ptr<CloudStore> store;
    std::optional<CloudAccount> account;
    std::optional<AccountKey> key;
};

// Reads cloud.json, opens its store and finds the account and its key. The first machine to
// find the store empty creates the account: it picks a random identifier, writes the key
// file, and only then creates the account in the store with the key's check.
AccountLookup lookUpAccount(const CloudEnvironment& environment);

}  // namespace korvane::cloud
