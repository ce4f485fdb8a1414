/*
 * Checks that a committed atomic file holds exactly the written content, leaves no temporary file
 * beside it, and ends with mode 0600 unless the caller changed the mode through the file's
 * descriptor before committing. Each case writes into a fresh temporary directory, so a directory
 * holding exactly one entry shows that no temporary file remains.
 */
#include "KorvaneKit/platform/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

TEST(AtomicFileTest, ANameAtTheLengthLimitIsWrittenAndLeavesNoTemporaryFile) {
    korvane::testing::TemporaryDirectory directory;
    // 255 bytes is the longest file name; the temporary name beside it must still fit.
    const auto destination = directory / std::string(255, 'n');
    {
        AtomicFile file(destination);
        file.write("content");
        file.commit();
    }
    std::ifstream in(destination);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "content");
    // One entry means only the destination is left, so the temporary file did not linger beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AtomicFileTest, ACommitLeavesTheNewContentWithTheModeItWasGiven) {
    struct Case {
        const char* name;
        std::optional<std::string> existing;
        std::optional<mode_t> mode;
        mode_t expectedMode;
    };
    // The second case's old content is longer than "new", so reading back exactly "new" shows the
    // old bytes are gone. Its old file comes from std::ofstream with the umask's mode, yet the
    // result is 0600, so the replaced file's mode is not carried over.
    const Case cases[] = {
        {"a new file", std::nullopt, std::nullopt, 0600},
        {"a replaced file", "old content that is longer", std::nullopt, 0600},
        {"a replaced file made readable", "old", 0644, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korvane::testing::TemporaryDirectory directory;
        const auto destination = directory / "settings.json";
        if (c.existing) {
            std::ofstream(destination) << *c.existing;
        }
        {
            AtomicFile file(destination);
            if (c.mode) {
                // The mode is set on the open descriptor before commit, and the third case expects
                // 0644 on the destination afterwards.
                ASSERT_EQ(::fchmod(file.descriptor(), *c.mode), 0);
            }
            file.write("new");
            file.commit();
        }
        std::ifstream in(destination);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
        struct stat info {};
        ASSERT_EQ(::stat(destination.c_str(), &info), 0);
        // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
        // file-type bits, so the result can be compared with the plain mode.
        EXPECT_EQ(info.st_mode & 07777, c.expectedMode);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

}  // namespace
