#include "KorvaneKit/platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace
