#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace kovo {

// Standard output did not take a run's result, for a reason other than a reader that has gone.
class StandardOutputError : public std::runtime_error {
  public:
    explicit StandardOutputError(std::error_code code)
        : std::runtime_error("Cannot write to standard output: " + code.message()), code_(code) {}

    const std::error_code& code() const { return code_; }

  private:
    std::error_code code_;
};

// Writes the UTF-8 text whole to standard output or standard error, unbuffered, in one write
// (continued only when the system takes part of it). A closed or broken stream is ignored.
void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

// Writes text that is the run's result to standard output, as writeStandardOutput() does, but
// a result that is lost is not passed over: throws StandardOutputError when the stream cannot
// take it (a full disk, an I/O error). Returns false, having written what it could, when
// nobody reads (a closed pipe, as after `| head`, or a closed descriptor): the run then stops
// writing and ends quietly, as the reader wanted no more.
bool writeResult(std::string_view text);

// `text` with every control character other than line feed and tab written visibly in caret
// notation: "^[" for escape, "^?" for delete, and "M-" before the caret form of a C1 control
// (U+0080 to U+009F), so that stored or imported text cannot drive the terminal it is shown on;
// and every direction control (korvane::isDirectionControl(): marks, embeddings, overrides and
// isolates) as "<U+202E>", so that it cannot reorder what the terminal shows.
std::string visibleOnTerminal(const std::string& text);

}  // namespace kovo
