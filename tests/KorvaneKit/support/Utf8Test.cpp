#include "KorvaneKit/support/Utf8.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <string>

using namespace korvane;

TEST(Utf8, ValidityAndRepairFollowTheCodePoints) {
    struct Case {
        std::string text;
        std::string repaired;
    };
    const Case cases[] = {
        {"", ""},
        {"plain ascii, longer than one word of eight bytes", ""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
        {"sixteen ascii by\xFF", "sixteen ascii by\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut \xF1\x80\x80 short", "cut \xEF\xBF\xBD short"},
        {"a\xED\xA0\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
    };
    for (const auto& [text, repaired] : cases) {
        const bool valid = repaired.empty();
        EXPECT_EQ(isValidUtf8(text), valid) << text;
        EXPECT_EQ(repairingUtf8(text), valid ? text : repaired) << text;
    }
    EXPECT_EQ(repairingUtf8UpToNul(std::string("ok\xFF\0rest", 8)), "ok\xEF\xBF\xBD");
}

namespace {

// An anonymous private mapping that reserves no memory: untouched pages read as zeros.
class SparseMapping {
  public:
    explicit SparseMapping(size_t size)
        : size_(size),
          address_(::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)) {}
    ~SparseMapping() {
        if (address_ != MAP_FAILED) {
            ::munmap(address_, size_);
        }
    }
    SparseMapping(const SparseMapping&) = delete;
    SparseMapping& operator=(const SparseMapping&) = delete;

    bool isMapped() const { return address_ != MAP_FAILED; }
    char* data() const { return static_cast<char*>(address_); }

  private:
    size_t size_;
    void* address_;
};

}  // namespace

// Text of 2 GiB and more does not fit 32-bit offsets. The zeros before the last byte are
// valid ASCII, and only the last page costs memory.
TEST(Utf8, InvalidByteAfterTwoGibibytesIsFound) {
    constexpr size_t size = (size_t{2} << 30) + 3;
    const SparseMapping mapping(size);
    ASSERT_TRUE(mapping.isMapped());
    mapping.data()[size - 1] = '\xFF';

    EXPECT_FALSE(isValidUtf8(std::string_view(mapping.data(), size)));
}
