#include "KorvaneKit/storage/RunCommands.h"

#include "KorvaneKit/storage/CommandTextChunks.h"

namespace korvane {

std::vector<std::string> storedCommandsOf(Database& database, const std::vector<std::string>& ids) {
    std::vector<std::string> commands;
    // The chunks are of text values; ids are texts too.
    for (const CommandTextChunk& chunk : commandTextChunks(ids)) {
        const DatabaseResult result = database.execute(
            "SELECT cmd FROM history WHERE cmd IS NOT NULL AND cmd != '' AND id IN (" +
                chunk.placeholders,
            chunk.values);
        for (const auto& row : result.rows) {
            if (const std::string* command = row.empty() ? nullptr : row.front().textPointer()) {
                commands.push_back(*command);
            }
        }
    }
    return commands;
}

}  // namespace korvane
