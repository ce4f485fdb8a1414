/*
 * Turns a drop's MIME data into notebook items by trying a row payload, then History's commands,
 * then plain text, the first that yields items winning. The other functions pull the texts out of
 * items and list the accepted types.
 */
#include "Korvane/notebooks/NotebookDropItems.h"

#include <algorithm>

#include "Korvane/history/HistoryCopy.h"

namespace korvane {

std::vector<NotebookDropItem> notebookDropItems(const QMimeData& data) {
    std::vector<NotebookDropItem> items;
    const QString rowsType = QString::fromLatin1(NotebookRowDrag::mimeType);
    // Only decoded rows keep their row ID, so an item tells which notebook row it came from;
    // History's commands and plain text carry none.
    if (data.hasFormat(rowsType)) {
        // A payload that does not decode is read like any other drag: by what else it holds.
        if (const auto rows = NotebookRowDrag::decode(data.data(rowsType))) {
            items.reserve(rows->size());
            for (const auto& row : *rows) {
                items.push_back({row.rowID, QString::fromStdString(row.text)});
            }
            return items;
        }
    }
    // Each of History's commands becomes an item of its own, in the order given.
    if (auto commands = HistoryCopy::commands(data)) {
        items.reserve(commands->size());
        for (auto& command : *commands) {
            items.push_back({std::nullopt, std::move(command)});
        }
        return items;
    }
    // Not hasText(): that also holds for a list of URLs, which is no command.
    if (data.hasFormat(QStringLiteral("text/plain"))) {
        items.push_back({std::nullopt, data.text()});
    }
    return items;
}

QStringList notebookDropTexts(const std::vector<NotebookDropItem>& items) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(items.size()));
    for (const auto& item : items) {
        texts.push_back(item.text);
    }
    return texts;
}

QStringList notebookDropMimeTypes() {
    return {QString::fromLatin1(NotebookRowDrag::mimeType),
            QString::fromLatin1(HistoryCopy::commandsMimeType), QStringLiteral("text/plain")};
}

// True whenever a type is present, even when notebookDropItems then yields nothing, as for a row
// payload that does not decode with no other type beside it.
bool offersNotebookDropItems(const QMimeData& data) {
    const QStringList types = notebookDropMimeTypes();
    return std::any_of(types.begin(), types.end(),
                       [&data](const QString& type) { return data.hasFormat(type); });
}

}  // namespace korvane
