/*
 * Tests a store of named integer tip parameters kept in a JSON file: configure reads the file,
 * parameter looks a value up and set stores one. A value set in one store must be read back by a
 * new store on the same file, which is created with mode 0600. configure throws ApplicationError
 * on content it cannot read. set still writes a readable file over such content, and a directory
 * in the file's place makes configure throw FileSystemError.
 */
#include "Korvane/support/TipsStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/ApplicationError.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

TEST(TipsStore, ParametersSurviveInAPrivateFile) {
    korvane::testing::TemporaryDirectory folder;
    const auto file = folder / "tips.json";
    {
        TipsStore tips(file);
        tips.configure();  // no file yet
        EXPECT_FALSE(tips.parameter(TipsStore::filterTipTotalHistoryCount));
        tips.set(TipsStore::filterTipTotalHistoryCount, 101);
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TipsStore tips(file);
    tips.configure();
    EXPECT_EQ(tips.parameter(TipsStore::filterTipTotalHistoryCount), 101);
}

TEST(TipsStore, ConfigureFailsOnAnUnreadableFile) {
    korvane::testing::TemporaryDirectory folder;
    const auto file = folder / "tips.json";
    // Plain text, a JSON array, and an object whose parameters member is a number.
    for (const char* text : {"not json", "[1]", "{\"parameters\":3}"}) {
        SCOPED_TRACE(text);
        std::ofstream(file) << text;
        TipsStore tips(file);
        EXPECT_THROW(tips.configure(), ApplicationError);
        tips.set("x", 1);  // still usable, and writes a good file
        TipsStore again(file);
        again.configure();
        EXPECT_EQ(again.parameter("x"), 1);
    }
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    TipsStore tips(file);
    EXPECT_THROW(tips.configure(), FileSystemError);
}
