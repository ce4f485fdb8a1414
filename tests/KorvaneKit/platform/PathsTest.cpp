/*
 * Tests for working out where Korvane keeps its files. `abbreviatingUserHome` swaps a leading home
 * folder for "~", and `paths::containerDirectory` picks the container from the environment in a
 * fixed order of precedence. It refuses a relative container and, under root, any container that
 * belongs to another user. The data-folder helpers name files inside "Korvane" under the
 * container. `ScopedEnvironment` and `TemporaryContainer` set the environment each test reads, so
 * every expectation depends only on the values set in that test.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "KorvaneKit/platform/Paths.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
namespace fs = std::filesystem;

namespace {

// The home folder is replaced only when it is the whole path or is followed by "/". A longer name
// such as "/home/anna", a folder that differs only in case, or a later "/home/ann" inside the path
// stays as it is.
TEST(Paths, HomeIsAbbreviatedOnlyAsAWholeLeadingPathWithItsOwnCase) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/home/ann", "~"},
        {"/home/ann/", "~/"},
        {"/home/ann/src", "~/src"},
        {"/home/ann/src/home/ann", "~/src/home/ann"},
        // Linux file names differ by case: this is another folder.
        {"/home/ANN/x", "/home/ANN/x"},
        {"/home/anna/src", "/home/anna/src"},
        {"/home/an", "/home/an"},
        {"/tmp", "/tmp"},
        {"", ""},
        {"x/home/ann", "x/home/ann"},
    };
    for (const auto& [text, abbreviated] : cases) {
        EXPECT_EQ(abbreviatingUserHome(text, "/home/ann"), abbreviated) << text;
    }
    // An empty home would otherwise be a prefix of every path, so it abbreviates nothing.
    EXPECT_EQ(abbreviatingUserHome("/home/ann", ""), "/home/ann");
}

// The order is KORVANE_CONTAINER first, then an absolute XDG_DATA_HOME plus "korvane", then HOME
// plus ".local/share/korvane".
TEST(Paths, ContainerComesFromTheEnvironmentInOrder) {
    TemporaryDirectory base;
    ScopedEnvironment home("HOME", base.path().string());
    ScopedEnvironment xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironment container("KORVANE_CONTAINER", std::nullopt);
    EXPECT_EQ(paths::containerDirectory(), base.path() / ".local/share/korvane");
    {
        // A relative XDG_DATA_HOME is passed over as if it were unset, so HOME decides the result
        // again.
        ScopedEnvironment relative("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(paths::containerDirectory(), base.path() / ".local/share/korvane");
    }
    ScopedEnvironment data("XDG_DATA_HOME", (base.path() / "data").string());
    EXPECT_EQ(paths::containerDirectory(), base.path() / "data/korvane");
    ScopedEnvironment explicitContainer("KORVANE_CONTAINER", (base.path() / "c").string());
    EXPECT_EQ(paths::containerDirectory(), base.path() / "c");
    // Resolving only names the folder and never creates it, so the temporary base stays empty.
    EXPECT_TRUE(fs::is_empty(base.path()));
}

TEST(Paths, RelativeContainerIsRefusedNamingIt) {
    ScopedEnvironment container("KORVANE_CONTAINER", "relative/korvane");
    try {
        paths::containerDirectory();
        FAIL() << "a relative container was accepted";
    } catch (const FileSystemError& error) {
        // The message names both the variable and its value, so the user can see what to correct.
        EXPECT_STREQ(error.what(),
                     "KORVANE_CONTAINER names the relative folder “relative/korvane”: name it "
                     "from the root (“/…”).");
    }
}

// A tool run through sudo inherits the user's environment: it must not write into the user's
// folder as root, and takes the effective user's own. A container named on purpose is not
// swapped for another: it is refused, naming it.
TEST(Paths, ContainerOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a folder of another user needs root";
    }
    TemporaryDirectory foreign;
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(foreign.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    // The expected fallback comes from the password entry of the effective user, not from HOME,
    // because HOME is also pointed at the foreign folder below.
    const fs::path own = fs::path(self->pw_dir) / ".local/share/korvane";
    {
        ScopedEnvironment container("KORVANE_CONTAINER", std::nullopt);
        ScopedEnvironment xdg("XDG_DATA_HOME", foreign.path().string());
        // An XDG_DATA_HOME owned by someone else is skipped, not refused, because the user never
        // named it on purpose.
        EXPECT_EQ(paths::containerDirectory(), own);
    }
    {
        ScopedEnvironment container("KORVANE_CONTAINER", std::nullopt);
        ScopedEnvironment xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnvironment home("HOME", foreign.path().string());
        EXPECT_EQ(paths::containerDirectory(), own);
    }
    // Both the foreign folder and a path under it that does not exist yet are refused. In both
    // cases the message names the existing folder that belongs to the other user, not the path
    // that was given.
    for (const fs::path& named : {foreign.path(), foreign.path() / "not/yet"}) {
        ScopedEnvironment container("KORVANE_CONTAINER", named.string());
        try {
            paths::containerDirectory();
            ADD_FAILURE() << named << " was used";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "The folder “" + foreign.path().string() + "” belongs to another user.");
        }
    }
}

// `korvaneDataDirectoryFile` joins container/Korvane/name.extension and adds no dot when the
// extension is nullopt. It leaves the folder uncreated, and only `korvaneDataDirectory` makes it.
TEST(Paths, DatabaseFolderFilesAreNamedWithoutCreatingTheFolder) {
    TemporaryContainer container;
    const fs::path folder = container.path() / "Korvane";
    EXPECT_EQ(paths::korvaneDataDirectoryFile("db", "sqlite"), folder / "db.sqlite");
    const fs::path bare = paths::korvaneDataDirectoryFile("data", std::nullopt);
    EXPECT_EQ(bare, folder / "data");
    EXPECT_EQ(bare.filename().string().find('.'), std::string::npos);
    EXPECT_FALSE(fs::exists(folder));

    EXPECT_EQ(paths::korvaneDataDirectory(), folder);
    EXPECT_TRUE(fs::is_directory(folder));
}

// A regular file already standing where the "Korvane" folder should be makes
// `korvaneDataDirectory` throw instead of using it.
TEST(Paths, DatabaseFolderThatIsAFileIsAnError) {
    TemporaryContainer container;
    { std::ofstream(container.path() / "Korvane") << "x"; }
    EXPECT_THROW(paths::korvaneDataDirectory(), FileSystemError);
}

}  // namespace
