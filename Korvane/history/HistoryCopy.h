#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "KorvaneKit/storage/HistoryItem.h"

namespace korvane {

// What copies and drags of History rows carry: always the cleaned commands, never the text
// with the search's highlight markers.
struct HistoryCopy {
    // The separate commands as a JSON array of strings, so that a paste or drop into a
    // notebook can make one row per run.
    static constexpr const char* commandsMimeType = "application/x-korvane-commands+json";

    // The double-click copy: the non-empty commands of `items` joined by "\n"; none when
    // every command is empty.
    static std::optional<QString> joinedCommands(const std::vector<HistoryItem>& items);
    // Edit ▸ Copy and drags: "text/plain" with every command of `items` (empty ones too)
    // joined by "\n", and the same commands as a JSON array under commandsMimeType.
    static std::unique_ptr<QMimeData> commandsMimeData(const std::vector<HistoryItem>& items);
    // The same for commands taken from elsewhere (a notebook's rows).
    static std::unique_ptr<QMimeData> commandsMimeData(const QStringList& commands);
    // The commands of commandsMimeType in `data`, none when it holds no such array.
    static std::optional<std::vector<QString>> commands(const QMimeData& data);
};

}  // namespace korvane
