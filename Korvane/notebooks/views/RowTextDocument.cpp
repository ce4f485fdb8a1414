#include "Korvane/notebooks/views/RowTextDocument.h"

#include <QAbstractEventDispatcher>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimerEvent>

#include "Korvane/notebooks/views/NotebookRowEditor.h"
#include "Korvane/shared/LeftToRightText.h"

namespace korvane {

namespace {

// Runs inserted, or blocks laid out, between two looks at the stop request.
constexpr int stepBetweenChecks = 2000;

QTextCharFormat linkFormat(QTextCharFormat format, const RowTextStyle& style,
                           const QString& target) {
    format.setForeground(style.link);
    format.setFontUnderline(true);
    // Where a click and the tool tip find the link's real target.
    format.setAnchor(true);
    format.setAnchorHref(target);
    return format;
}

}  // namespace

std::unique_ptr<QTextDocument> rowTextDocument(const QString& text,
                                               const std::vector<StyledRun>& runs,
                                               const RowTextStyle& style, int width,
                                               std::stop_token stop, int shownDownTo) {
    auto document = std::make_unique<QTextDocument>();
    // Drawn only: an undo history would keep a copy of every insertion.
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(NotebookRowEditor::padding);
    document->setDefaultFont(style.font);
    QTextOption textOption = document->defaultTextOption();
    textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(textOption);
    QTextCursor cursor(document.get());
    // One edit: a cursor outside one places itself after each insertion, which lays out the
    // whole paragraph again, once per run of a long note.
    cursor.beginEditBlock();
    QTextCharFormat plain;
    plain.setForeground(style.text);
    const bool bounded = shownDownTo > 0;
    if (bounded) {
        // Laid out as it grows, to see when it passes the height shown.
        document->setTextWidth(width);
    }
    if (style.type == NotebookRowType::note && !runs.empty()) {
        // Characters inserted between two looks at the height laid out so far.
        constexpr qsizetype lookEvery = 20'000;
        qsizetype sinceLook = 0;
        bool past = false;
        int inserted = 0;
        for (const auto& run : runs) {
            if (++inserted % stepBetweenChecks == 0 && stop.stop_requested()) {
                return nullptr;
            }
            QTextCharFormat format = plain;
            format.setFontWeight(run.strong ? QFont::Bold : QFont::Normal);
            format.setFontItalic(run.emphasis);
            format.setFontStrikeOut(run.strikethrough);
            if (run.code) {
                format.setFontFixedPitch(true);
                format.setFontFamilies({style.fixedFamily});
            }
            if (!run.link.isEmpty()) {
                format = linkFormat(format, style, run.link);
            }
            if (past) {
                // On to the end of the paragraph that passed the height, and no further.
                if (const qsizetype lineEnd = run.text.indexOf(QLatin1Char('\n')); lineEnd >= 0) {
                    cursor.insertText(run.text.left(lineEnd), format);
                    break;
                }
            }
            cursor.insertText(run.text, format);
            sinceLook += run.text.size();
            if (bounded && !past && sinceLook >= lookEvery) {
                sinceLook = 0;
                cursor.endEditBlock();
                past =
                    document->documentLayout()->blockBoundingRect(document->lastBlock()).bottom() >
                    shownDownTo;
                cursor.beginEditBlock();
            }
        }
    } else {
        const QTextCharFormat format =
            style.linkTarget.isEmpty() ? plain : linkFormat(plain, style, style.linkTarget);
        // A command reads left to right, its right-to-left words kept in their written place
        // and its direction controls written visibly.
        cursor.insertText(style.type == NotebookRowType::command && !style.standsInForEmpty
                              ? LeftToRightText::shownCommand(text).text()
                              : text,
                          format);
    }
    cursor.endEditBlock();
    if (stop.stop_requested()) {
        return nullptr;
    }
    if (!bounded) {
        document->setTextWidth(width);
    }
    return document;
}

bool layOutDownTo(QTextDocument& document, int height, std::stop_token stop) {
    // Asking where a block lies lays the text out down to it.
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    int blocks = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (++blocks % stepBetweenChecks == 0 && stop.stop_requested()) {
            return false;
        }
        if (layout->blockBoundingRect(block).bottom() > height && block.next().isValid()) {
            QTextCursor rest(&document);
            rest.setPosition(block.position() + block.length() - 1);
            rest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            rest.removeSelectedText();
            break;
        }
    }
    // The rest is short now: laid out here rather than in steps wherever the document goes.
    document.size();
    return true;
}

void moveDocument(QTextDocument& document, QThread* thread) {
    // A finished layout still has a timer due, to report its size; moving it with the document
    // would leave Qt a copy of the timer list to lose should the document go before the other
    // thread takes it over. Nothing listens to the report: it is made here.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (QObject* object :
         {static_cast<QObject*>(&document), static_cast<QObject*>(document.documentLayout())}) {
        for (const auto& timer : dispatcher->registeredTimers(object)) {
            QTimerEvent due(timer.timerId);
            QCoreApplication::sendEvent(object, &due);
        }
    }
    document.moveToThread(thread);
}

}  // namespace korvane
