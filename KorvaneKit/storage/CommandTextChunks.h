#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DatabaseValue.h"

namespace korvane {

// One statement's worth of command texts for "... WHERE cmd IN (" + placeholders + ")".
struct CommandTextChunk {
    std::string placeholders;           // "?, ?, ?" and a closing ")"
    std::vector<DatabaseValue> values;  // the texts, as Text values, in placeholder order
};

// The most parameters (texts or ids) that one statement of a bulk operation carries.
inline constexpr size_t maximumParametersPerStatement = 500;

// The distinct texts of `commands` (each once, in the order of their first appearance) cut
// into consecutive chunks of at most `chunkSize` texts. No texts give no chunk.
std::vector<CommandTextChunk> commandTextChunks(const std::vector<std::string>& commands,
                                                size_t chunkSize = maximumParametersPerStatement);

}  // namespace korvane
