#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextDocument>
#include <QThread>
#include <memory>
#include <stop_token>
#include <vector>

#include "Korvane/inspector/MarkdownRuns.h"
#include "KorvaneKit/notebooks/NotebookRowType.h"

namespace korvane {

// How a viewed row's text is styled: plain values, so that a long text's document can be built
// on a thread of its own.
struct RowTextStyle {
    NotebookRowType type = NotebookRowType::note;
    // The row type's font.
    QFont font;
    QColor text;
    QColor link;
    // The monospace family of a note's code runs, asked for on the window's thread: the
    // platform's answer takes locks, and a long note has many code runs.
    QString fixedFamily;
    // A link row's target: its whole text is the link. Empty for other rows.
    QString linkTarget;
    // The text is what stands in for an empty row, not the row's own.
    bool standsInForEmpty = false;
};

// A viewed row's text as the list draws it, `width` wide: a note from its styled `runs`,
// another row from `text`. Laid out as far as it is asked about. Null once `stop` is
// requested, which is looked at between parts of the work, so that a text no longer wanted
// stops costing. Given `shownDownTo`, a note is built only down to the end of the paragraph
// that passes that height, the most a row shows.
std::unique_ptr<QTextDocument> rowTextDocument(const QString& text,
                                               const std::vector<StyledRun>& runs,
                                               const RowTextStyle& style, int width,
                                               std::stop_token stop = {}, int shownDownTo = 0);

// Lays `document` out from its top down to `height`, drops the text after the paragraph that
// crosses it and lays the rest out: what a row at most `height` tall shows. Looks at `stop`
// between parts of the work: false when it was requested.
bool layOutDownTo(QTextDocument& document, int height, std::stop_token stop);

// Hands a laid-out document made on this thread over to `thread`.
void moveDocument(QTextDocument& document, QThread* thread);

}  // namespace korvane
