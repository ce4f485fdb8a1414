#pragma once

#include <stdexcept>
#include <string>

namespace kovo {

// Standard input could not be read.
class StandardInputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// All bytes of standard input, read to its end in one piece. A closed standard input gives no
// bytes; a read error throws StandardInputError.
std::string readStandardInput();

}  // namespace kovo
