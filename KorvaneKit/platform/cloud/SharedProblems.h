#pragma once

#include <string>

namespace korvane::cloud {

// Problems that several parts of one process meet alike, such as the history's and the
// notebooks' engines finding the same store out of reach: each is logged once while it
// lasts, not once per part and try.
namespace SharedProblems {

// Notes that `owner` now meets `problem` (empty: none any more). Returns whether to log it:
// the problem is not empty, `owner` did not meet it already, and no other owner meets it now.
bool note(const void* owner, const std::string& problem);

// Notes that `owner` no longer meets its problem. Returns whether to log that it passed:
// `owner` met one, and no other owner meets it still (the last to leave it says so).
bool resolve(const void* owner);

}  // namespace SharedProblems

}  // namespace korvane::cloud
