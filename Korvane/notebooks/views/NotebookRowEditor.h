#pragma once

#include <QPlainTextEdit>
#include <memory>

#include "KorvaneKit/notebooks/NotebookStore.h"

namespace korvane {

// The in-place editor of one notebook row: a borderless field whose every keystroke is the
// row's text. Commands are a monospaced code block and notes wrap; both take a line feed
// with Ctrl+Return only. A link stays on one scrolling line. Return does nothing.
class NotebookRowEditor : public QPlainTextEdit {
    Q_OBJECT

  public:
    NotebookRowEditor(NotebookStore& store, std::shared_ptr<NotebookRow> row,
                      QWidget* parent = nullptr);

    const std::shared_ptr<NotebookRow>& row() const { return row_; }
    // The row's text changed elsewhere (undo, another window): show it unless it is what the
    // field already holds.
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

  private:
    void writeText();
    void showScrollBar();

    NotebookStore& store_;
    std::shared_ptr<NotebookRow> row_;
    NotebookRowType type_;
    bool showing_ = false;
};

}  // namespace korvane
