/*
 * Drops repeated command texts and packs the rest into chunks of bound values, each with its
 * matching placeholder list for an IN clause.
 */
#include "KorvaneKit/storage/CommandTextChunks.h"

#include <string_view>
#include <unordered_set>

namespace korvane {

std::vector<CommandTextChunk> commandTextChunks(const std::vector<std::string>& commands,
                                                size_t chunkSize) {
    std::vector<CommandTextChunk> chunks;
    // The set holds views into `commands`, which outlive the loop, so no text is copied; a repeat
    // is skipped before it can open a chunk.
    std::unordered_set<std::string_view> seen;
    for (const std::string& command : commands) {
        if (!seen.insert(command).second) {
            continue;
        }
        if (chunks.empty() || chunks.back().values.size() == chunkSize) {
            chunks.emplace_back();
        }
        CommandTextChunk& chunk = chunks.back();
        chunk.placeholders += chunk.values.empty() ? "?" : ", ?";
        chunk.values.push_back(DatabaseValue::fromString(command));
    }
    for (CommandTextChunk& chunk : chunks) {
        chunk.placeholders += ")";
    }
    return chunks;
}

}  // namespace korvane
