/*
 * Tests for `AccountKey` and its key file. `seal` encrypts record values bound to two strings and
 * a record ID, and `open` returns them only when the same key and the same context are given.
 * Nonces must never repeat across many seals or after a fork. A key round-trips through base64 and
 * exposes a `keyCheck` to compare keys by. The key file helpers load only a file that is private
 * to the owner and holds the expected key, create one without ever replacing an existing file, and
 * accept only plain account identifiers as file names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "KorvaneKit/platform/cloud/AccountKey.h"
#include "KorvaneKit/platform/cloud/CloudSetup.h"
#include "support/TemporaryDirectory.h"

namespace korvane::cloud {
namespace {

using testing::TemporaryDirectory;

// One record ID shared by the tests, so only the part changed in each check differs.
const RecordID record{"history-1", RecordZoneID{"org.korvane.history.v2"}};

TEST(AccountKeyTest, SealedValuesOpenOnlyForTheSameKeyAndRecord) {
    const auto key = AccountKey::generate();
    const RecordValues values{{"cmd", std::string("ls -la")}, {"timestamp", int64_t{42}}};
    // The two strings and the record ID passed here form the context that `open` must be given
    // again, unchanged.
    const auto sealed = key.seal(values, "A", "history_encrypted", record);
    // The sealed bytes do not show the plain text.
    EXPECT_EQ(sealed.find("ls -la"), std::string::npos);
    EXPECT_EQ(key.open(sealed, "A", "history_encrypted", record), values);

    const RecordID otherName{"history-2", record.zoneID};
    const RecordID otherZone{record.recordName, RecordZoneID{"history"}};
    // Changing any single part of the context fails: the first string, the second string, the
    // record name, the zone, or the key.
    EXPECT_FALSE(key.open(sealed, "B", "history_encrypted", record));
    EXPECT_FALSE(key.open(sealed, "A", "history", record));
    EXPECT_FALSE(key.open(sealed, "A", "history_encrypted", otherName));
    EXPECT_FALSE(key.open(sealed, "A", "history_encrypted", otherZone));
    EXPECT_FALSE(AccountKey::generate().open(sealed, "A", "history_encrypted", record));
    // The low bit is flipped in bytes 0, 7, 14 and so on through the whole sealed value, nonce
    // included, and every corrupted copy must fail to open.
    for (size_t i = 0; i < sealed.size(); i += 7) {
        auto flipped = sealed;
        flipped[i] = static_cast<char>(flipped[i] ^ 1);
        EXPECT_FALSE(key.open(flipped, "A", "history_encrypted", record)) << "byte " << i;
    }
    // Input too short to hold a nonce must fail, not be read past its end.
    EXPECT_FALSE(key.open("short", "A", "history_encrypted", record));
}

// The nonce leads the sealed bytes.
std::string nonceOf(const std::string& sealed) {
    // The nonce is the first 24 bytes.
    return sealed.substr(0, 24);
}

TEST(AccountKeyTest, NoNonceIsUsedTwiceAcrossBlocksOrAfterAFork) {
    const auto key = AccountKey::generate();
    const RecordValues values{{"cmd", std::string("ls")}};
    std::set<std::string> nonces;
    // A thousand seals in a row must each carry a new nonce, and each must still open.
    for (int i = 0; i < 1000; ++i) {
        const auto sealed = key.seal(values, "A", "history_encrypted", record);
        EXPECT_TRUE(nonces.insert(nonceOf(sealed)).second) << "seal " << i;
        EXPECT_EQ(key.open(sealed, "A", "history_encrypted", record), values);
    }

    // A child made by fork and its parent seal their next records with different nonces.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child seals once and sends its nonce through the pipe. `_exit` ends it without
        // running the parent's exit handlers or the test framework's teardown.
        const auto nonce = nonceOf(key.seal(values, "A", "history_encrypted", record));
        const bool written =
            ::write(pipeEnds[1], nonce.data(), nonce.size()) == static_cast<ssize_t>(nonce.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    std::string childNonce(24, '\0');
    const auto received = ::read(pipeEnds[0], childNonce.data(), childNonce.size());
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exactly 24 bytes and a clean exit show that the child really sealed and sent its nonce.
    ASSERT_EQ(received, 24);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto parentNonce = nonceOf(key.seal(values, "A", "history_encrypted", record));
    // The nonces sealed after the fork must differ from each other and from all thousand earlier
    // ones.
    EXPECT_NE(childNonce, parentNonce);
    EXPECT_FALSE(nonces.contains(childNonce));
    EXPECT_FALSE(nonces.contains(parentNonce));
}

TEST(AccountKeyTest, RoundTripsThroughBase64AndChecksWithoutRevealingTheKey) {
    const auto key = AccountKey::generate();
    const auto copy = AccountKey::fromBase64(key.base64());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->keyCheck(), key.keyCheck());
    EXPECT_NE(key.keyCheck(), AccountKey::generate().keyCheck());
    // `keyCheck` must not contain the key's own base64 text.
    EXPECT_EQ(key.keyCheck().find(key.base64()), std::string::npos);
    // Empty text, text that is not base64, text too short to be a key, and a valid key with extra
    // data appended are all rejected.
    for (const std::string& text :
         std::vector<std::string>{"", "not base64!", "AAAA", key.base64() + "AAAA"}) {
        EXPECT_FALSE(AccountKey::fromBase64(text)) << text;
    }
}

// `write` creates the parent folders, writes the text, then sets the mode. `load` expects the
// `keyCheck` of the fixture's key.
class KeyFileTest : public ::testing::Test {
  protected:
    void write(const std::string& text, mode_t mode) {
        std::filesystem::create_directories(file().parent_path());
        std::ofstream(file()) << text;
        ::chmod(file().c_str(), mode);
    }
    std::filesystem::path file() const { return keyFilePath(directory.path(), "ACCOUNT"); }
    std::optional<AccountKey> load(std::string& problem) {
        return loadAccountKey(directory.path(), "ACCOUNT", key.keyCheck(), problem);
    }
    TemporaryDirectory directory;
    AccountKey key = AccountKey::generate();
};

TEST_F(KeyFileTest, UsesOnlyAPrivateFileWithTheMatchingKey) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        mode_t mode;
        bool usable;
        const char* problem;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 0600, false, "no key file"},
        {"wrong key", AccountKey::generate().base64(), 0600, false, "is not the cloud account"},
        {"not a key", "hello", 0600, false, "does not hold a key"},
        {"readable by group", key.base64(), 0640, false, "may be read by other users"},
        {"readable by others", key.base64(), 0604, false, "may be read by other users"},
        {"private and matching", key.base64() + "\n", 0600, true, ""},
    };
    for (const auto& c : cases) {
        // The file is removed before each case so that the previous case's file does not linger.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(file());
        if (c.text) {
            write(*c.text, c.mode);
        }
        std::string problem;
        EXPECT_EQ(load(problem).has_value(), c.usable) << c.name;
        // For the usable case the expected problem is "", which `find` reports at position 0, so
        // any problem text passes that check.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
        if (!c.usable) {
            // Every refusal names the key file's path.
            EXPECT_NE(problem.find(file().string()), std::string::npos) << c.name;
        }
    }
}

TEST_F(KeyFileTest, CreatesAPrivateFileAndNeverReplacesOne) {
    ASSERT_TRUE(createKeyFile(directory.path(), "ACCOUNT", key));
    // The created file is owner read-write only, and its folder is owner-only.
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(
        std::filesystem::status(file().parent_path()).permissions() & std::filesystem::perms::all,
        std::filesystem::perms::owner_all);
    // A second create with another key fails and leaves the first file in place.
    EXPECT_FALSE(createKeyFile(directory.path(), "ACCOUNT", AccountKey::generate()));
    std::string problem;
    // The original key still loads, which shows the file was not replaced.
    EXPECT_TRUE(load(problem)) << problem;
    // Exactly one entry remains in the folder, so creating leaves no extra files behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AccountIdentifierTest, OnlyPlainNamesCanNameAKeyFile) {
    // An uppercase UUID is accepted. Empty names, traversal, slashes, dots and a 65-character name
    // are refused.
    EXPECT_TRUE(isValidAccountIdentifier("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
    for (const std::string& bad :
         std::vector<std::string>{"", "../x", "a/b", "a.key", std::string(65, 'a')}) {
        EXPECT_FALSE(isValidAccountIdentifier(bad)) << bad;
    }
}

}  // namespace
}  // namespace korvane::cloud
