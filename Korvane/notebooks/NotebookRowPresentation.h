#pragma once

#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Korvane/notebooks/NoteRuns.h"
#include "KorvaneKit/notebooks/NotebookRowType.h"

namespace korvane {

class NotebookRow;

// How a notebook row reads while its notebook is viewed: its text with the placeholders
// filled, what stands in for an empty row, how strongly it is drawn, a note's styled spans
// and whether a link row is a link. Plain data: the delegate only draws it.
struct NotebookRowPresentation {
    // A stored type that is none of the three reads as a note.
    NotebookRowType type = NotebookRowType::note;
    // The row's text with the notebook's placeholder values filled in.
    QString filledText;
    // What is drawn: the filled text, or the dimmed "[… is empty]" text.
    QString shownText;
    bool showsEmptyText = false;
    double opacity = 1.0;
    // A note's text as styled runs (block syntax, white space and HTML kept as typed), read
    // when first drawn. Shared between copies: a long note has many runs, and each draw or
    // measure of its row copies the presentation. Never null; no runs for other rows.
    std::shared_ptr<const NoteRuns> spans = std::make_shared<const NoteRuns>();
    // A link row whose filled text is a URL with a scheme: that URL; otherwise empty.
    QString link;
    // The command menu's "Fill & Copy…": the raw text has placeholders.
    bool offersFillAndCopy = false;
    // A command with a placeholder that has no value: a copy goes through the Fill In
    // Placeholders sheet, whose rule holds for every copy.
    bool lacksValues = false;

    static NotebookRowPresentation of(const NotebookRow& row,
                                      const std::map<std::string, std::string>& placeholders);
    static NotebookRowPresentation of(NotebookRowType type, const QString& rawText,
                                      const std::map<std::string, std::string>& placeholders);

    // A URL reference with a scheme as RFC 3986 has it ("https://…", "mailto:…"); a text with
    // white space never is one.
    static bool isLink(const QString& text);
};

}  // namespace korvane
