#pragma once

#include <QByteArray>
#include <QMimeData>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// Who a dragged notebook row is: the notebook store it lives in and its id there. Compared
// only with the ids of the rows a notebook editor shows, never looked up in a store.
struct NotebookRowID {
    std::string store;
    std::string row;

    bool operator==(const NotebookRowID&) const = default;
};

// One dragged notebook row: its identity, so that a drop into its own notebook moves it
// instead of copying it, and its text with the placeholders filled, which is all that any
// other receiver gets.
struct NotebookRowDrag {
    // Qt carries one MIME object per drag, so this one type holds every dragged row: a JSON
    // array, in display order, of {"rowID": {"store": …, "row": …}, "text": …}.
    static constexpr const char* mimeType = "application/x-korvane-notebook-rows+json";
    // A payload larger than this is not read (it comes from outside: at most plain text).
    static constexpr qsizetype maxPayloadBytes = qsizetype{1} << 20;

    NotebookRowID rowID;
    std::string text;

    bool operator==(const NotebookRowDrag&) const = default;

    // The JSON array of `rows`, in the given order.
    static QByteArray encode(const std::vector<NotebookRowDrag>& rows);
    // The rows of a payload, or none unless it is at most maxPayloadBytes of JSON holding an
    // array whose every element is an object of exactly the keys "rowID" (an object of exactly
    // the strings "store" and "row") and "text" (a string). Never throws.
    static std::optional<std::vector<NotebookRowDrag>> decode(const QByteArray& payload);
    // What a drag of `rows` carries: mimeType, and "text/plain" with the texts joined by line
    // feeds for every other receiver.
    static std::unique_ptr<QMimeData> mimeData(const std::vector<NotebookRowDrag>& rows);
};

}  // namespace korvane
