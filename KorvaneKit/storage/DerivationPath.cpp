// The path of a history entry through derived identifiers.

#include "KorvaneKit/storage/DerivationPath.h"

namespace korvane {

RowForEntry rowForEntry(Database& database, const std::string& id, const DatabaseValue& command,
                        const DatabaseValue& shell) {
    const auto rows = database
                          .execute(
                              "SELECT deleted IS 1, cmd IS ? AND shell IS ? FROM history "
                              "WHERE id = ?",
                              {command, shell, DatabaseValue::fromString(id)})
                          .rows;
    if (rows.empty()) {
        return RowForEntry::none;
    }
    if (rows[0][0].number() == 1) {
        return RowForEntry::tombstone;
    }
    return rows[0][1].number() == 1 ? RowForEntry::sameEntry : RowForEntry::otherEntry;
}

std::optional<DerivationEnd> followDerivations(
    Database& database, std::string id, const DatabaseValue& command, const DatabaseValue& shell,
    const std::function<std::string(const std::string&)>& derive, int firstStep) {
    for (int step = firstStep; step < maximumDerivationSteps; ++step) {
        const RowForEntry row = rowForEntry(database, id, command, shell);
        if (row != RowForEntry::otherEntry) {
            return DerivationEnd{std::move(id), row};
        }
        id = derive(id);
    }
    return std::nullopt;
}

}  // namespace korvane
