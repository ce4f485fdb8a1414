#include "KorvaneKit/storage/HistoryColumns.h"

#include <algorithm>

namespace korvane {

bool isHistoryColumnName(std::string_view name) {
    return std::find(historyColumnNames.begin(), historyColumnNames.end(), name) !=
           historyColumnNames.end();
}

std::string quotedSqlIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace korvane
