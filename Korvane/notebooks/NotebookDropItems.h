#pragma once

#include <QMimeData>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "Korvane/notebooks/NotebookRowDrag.h"

namespace korvane {

// One item of a drop onto a notebook: text, and the identity of the notebook row it was
// dragged from, if it was one. Dropped text only ever becomes row text.
struct NotebookDropItem {
    std::optional<NotebookRowID> rowID;
    QString text;

    bool operator==(const NotebookDropItem&) const = default;
};

// The items a drop carries, in order: the rows of a notebook row payload that decodes; else
// the commands of a History drag; else the whole "text/plain" as one item, so that a
// command of several lines stays one row. None when the data holds none of these.
std::vector<NotebookDropItem> notebookDropItems(const QMimeData& data);

// The texts of `items`, in order, empty ones included.
QStringList notebookDropTexts(const std::vector<NotebookDropItem>& items);

// The MIME types a notebook accepts in a drop: notebook rows, History's commands, plain text.
QStringList notebookDropMimeTypes();

// Whether `data` holds one of those types.
bool offersNotebookDropItems(const QMimeData& data);

}  // namespace korvane
