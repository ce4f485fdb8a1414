/*
 * Checks that helperToolDirectory gives an executable's parent folder, keeping spaces, dropping a
 * doubled slash and giving "/" at the root, and that with no argument it names the built kovo's
 * folder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Korvane/settings/HelperToolDirectory.h"
#include "support/Process.h"

TEST(HelperToolDirectory, IsTheFolderOfTheExecutable) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/korvane/Korvane", "/usr/lib/korvane"},
        {"/opt/Korvane App/bin/Korvane", "/opt/Korvane App/bin"},
        {"/opt/korvane//Korvane", "/opt/korvane"},
        {"/Korvane", "/"},
    };
    for (const auto& [executable, folder] : cases) {
        EXPECT_EQ(korvane::helperToolDirectory(executable), folder) << executable;
    }
}

TEST(HelperToolDirectory, OfTheRunningProgramIsTheBuildTreesProgramFolder) {
    // The test programs land in the same bin/ folder as kovo, as the application does.
    const auto expected =
        std::filesystem::canonical(korvane::testing::builtProgram("kovo").parent_path());
    // The expected folder is canonical, so the result must match it with symlinks and dot parts
    // already resolved.
    EXPECT_EQ(korvane::helperToolDirectory(), expected.string());
}
