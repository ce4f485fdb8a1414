#pragma once

#include <QPlainTextEdit>
#include <memory>
#include <string>

#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The in-place editor of one notebook row: a borderless field whose every keystroke is the
// row's text. Commands are a monospaced code block and notes wrap; both take a line feed
// with Ctrl+Return only. A link stays on one scrolling line. Return does nothing.
class NotebookRowEditor : public QPlainTextEdit {
    Q_OBJECT

  public:
    // `size` is the field's size in its row, where it is known.
    NotebookRowEditor(NotebookStore& store, std::shared_ptr<NotebookRow> row,
                      QWidget* parent = nullptr, QSize size = {});

    const std::shared_ptr<NotebookRow>& row() const { return row_; }
    // The row's text changed (undo, another window, or this field's own write coming back
    // through the store): show it unless it is what the field already holds.
    void showRowText();

    // The field's font and inner margins for a row type, which the list's row heights use.
    static QFont fontFor(NotebookRowType type, const QFont& base);
    static constexpr int padding = 6;

  signals:
    void focused(bool focused);
    void heightChanged();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

  private:
    void writeText();
    void showScrollBar();
    // Gives the viewport of a field that is not shown yet the width its size leaves it, and lays
    // the text out there: a hidden field's viewport keeps its first size until the field shows.
    void layOutAtOwnSize();
    // Keeps text_ in step with a change of the document, reading only what the change added.
    void followChange(int from, int removed, int added);
    // The field's text from document position `from` to `to`, as toPlainText() has it but
    // without the breaks between the pieces of a long line.
    QString textBetween(int from, int to) const;
    // Where a position of the document lies in the text, and back.
    int textPosition(int documentPosition) const;
    int documentPosition(int textPosition) const;
    // Inserts `text` at `cursor`, a long line in pieces (but a link's).
    void insertText(QTextCursor& cursor, const QString& text);
    // Line counts for the pieces not laid out yet, so that the field scrolls about right.
    void estimateLineCounts();

    NotebookStore& store_;
    std::shared_ptr<NotebookRow> row_;
    NotebookRowType type_;
    bool showing_ = false;
    // The field's text as toPlainText() has it: reading all of it again for every keystroke
    // would cost a long text's length each time.
    QString text_;
    // The plain text being pasted, while Qt inserts it: what the change added, unless Qt wrote
    // some of its characters otherwise.
    QString pasting_;
    // The row's text as this field last wrote or showed it, and whether the field holds exactly
    // that (a link's line feeds are written as spaces): a row that still holds it needs no look
    // at the field's text.
    std::string written_;
    bool holdsWritten_ = false;
    // While the field is being made: its first text is shown before its caret is brought into
    // sight, once the field has its size.
    bool opening_ = false;
    // The viewport's width at the field's last layout: a field laid out at its size before it
    // shows keeps those lines when it shows.
    int laidOutWidth_ = -1;
    // How many paragraphs of the document continue the line before them (a line longer than a
    // piece is held in pieces), and whether pieces are being inserted.
    int continuations_ = 0;
    bool insertingPieces_ = false;
};

}  // namespace korvane
