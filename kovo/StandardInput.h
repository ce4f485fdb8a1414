#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kovo {

// Standard input could not be read.
class StandardInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// All bytes of standard input, read to its end in one piece. A closed standard input gives no
// bytes; a read error throws StandardInputError.
std::string readStandardInput();

// All bytes of standard input as readStandardInput() gives them, held in memory mapped for
// them alone, which grows by moving its pages instead of copying them: a listing of many
// megabytes read from a pipe takes its own size, where a growing string takes up to twice
// that while it is copied.
class StandardInputBytes {
  public:
    // Reads standard input to its end; throws StandardInputError as readStandardInput() does,
    // and std::bad_alloc when there is no memory for it.
    static StandardInputBytes read();

    StandardInputBytes() = default;
    StandardInputBytes(StandardInputBytes&& other) noexcept;
    StandardInputBytes& operator=(StandardInputBytes&& other) noexcept;
    StandardInputBytes(const StandardInputBytes&) = delete;
    StandardInputBytes& operator=(const StandardInputBytes&) = delete;
    ~StandardInputBytes();

    std::string_view view() const { return {data_, size_}; }

  private:
    void grow(size_t atLeast);

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;  // bytes mapped at data_
};

}  // namespace kovo
