/*
 * Builds how a notebook row reads while its notebook is viewed, from the row's type, its raw text
 * and the notebook's placeholder values. The text is filled in first, and the filled text is the
 * starting point for every type. Each type then decides on its own what stands in for an empty row
 * and how dimmed the row is. Command rows also record whether they have placeholders and whether
 * any of those lacks a value. Note rows parse their shown text into styled runs, and link rows
 * keep their filled text as a link only when isLink accepts it.
 */
#include "Korvane/notebooks/NotebookRowPresentation.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

#include "KorvaneKit/notebooks/NotebookRow.h"
#include "KorvaneKit/storage/NotebookPlaceholders.h"

namespace korvane {

NotebookRowPresentation NotebookRowPresentation::of(
    const NotebookRow& row, const std::map<std::string, std::string>& placeholders) {
    // A row with no stored type is presented as a note, and its stored text is taken as UTF-8.
    return of(row.type().value_or(NotebookRowType::note), QString::fromStdString(row.text()),
              placeholders);
}

NotebookRowPresentation NotebookRowPresentation::of(
    NotebookRowType type, const QString& rawText,
    const std::map<std::string, std::string>& placeholders) {
    NotebookRowPresentation shown;
    shown.type = type;
    const std::string raw = rawText.toStdString();
    // The empty-text checks below test this filled text, not the raw text; only the link case and
    // a note's opacity look at the raw text.
    shown.filledText = QString::fromStdString(NotebookPlaceholders::substitute(raw, placeholders));
    shown.shownText = shown.filledText;
    switch (type) {
        case NotebookRowType::command:
            // The names come from the raw text, so a placeholder that has a value still offers
            // Fill & Copy. lacksValues turns true at the first name missing from the map and stays
            // true.
            for (const auto& name : NotebookPlaceholders::names(raw)) {
                shown.offersFillAndCopy = true;
                shown.lacksValues = shown.lacksValues || placeholders.count(name) == 0;
            }
            if (shown.filledText.isEmpty()) {
                shown.shownText = QCoreApplication::translate("NotebookRow", "[command is empty]");
                shown.showsEmptyText = true;
            }
            break;
        case NotebookRowType::note:
            if (shown.filledText.isEmpty()) {
                shown.shownText = QCoreApplication::translate("NotebookRow", "[note is empty]");
                shown.showsEmptyText = true;
            }
            // Notes are always dimmed: 0.6 when nothing was typed at all, 0.8 otherwise, including
            // a note whose placeholders fill to nothing.
            shown.opacity = rawText.isEmpty() ? 0.6 : 0.8;
            // The runs are read from shownText, so an empty note gets the runs of its "[note is
            // empty]" text.
            shown.spans = std::make_shared<const NoteRuns>(shown.shownText);
            break;
        case NotebookRowType::link:
            if (isLink(shown.filledText)) {
                shown.link = shown.filledText;
            } else if (rawText.isEmpty()) {
                shown.shownText = QCoreApplication::translate("NotebookRow", "[link is empty]");
                shown.showsEmptyText = true;
                shown.opacity = 0.6;
            }
            break;
    }
    return shown;
}

bool NotebookRowPresentation::isLink(const QString& text) {
    // Static, so both patterns are compiled once and shared by every call.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    static const QRegularExpression space(QStringLiteral("\\s"));
    // The scheme test needs a letter first, then letters, digits, "+", "." or "-", then a colon at
    // the very start. So "mailto:x" passes and "1ab:x" fails. White space anywhere rejects the
    // text before QUrl is asked.
    if (!scheme.match(text).hasMatch() || text.contains(space)) {
        return false;
    }
    // A strict-mode parse is the last word: a text can pass both patterns and still be refused
    // here.
    return QUrl(text, QUrl::StrictMode).isValid();
}

}  // namespace korvane
