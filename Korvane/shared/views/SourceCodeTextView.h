#pragma once

#include <QString>
#include <QToolButton>
#include <QWidget>
#include <optional>

#include "Korvane/shared/CopyFeedback.h"
#include "Korvane/shared/views/CodeTextArea.h"

namespace korvane {

// A read-only block of code (a command line, a snippet): plain text in a fixed-width font,
// selectable with the mouse and the keyboard, wrapped anywhere a line needs it, and a button that
// copies the whole text and shows a checkmark for 1.5 s. The frame is a faint rounded background.
class SourceCodeTextView : public QWidget {
    Q_OBJECT

  public:
    // `emptyText`, a text already translated, is shown (dimmed) instead of an empty `text`.
    explicit SourceCodeTextView(const QString& text,
                                const std::optional<QString>& emptyText = std::nullopt,
                                Clock& clock = Clock::system(), QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // Shows `text` instead (a block that follows a selection); the placeholder still stands
    // in for an empty text.
    void setText(const QString& text);
    CodeTextArea* textArea() const { return area_; }
    // Shows at most `lines` lines of the text at once, the rest scrolled to; the block then
    // never grows taller than that, however long the text, and no taller than its text.
    void setMaximumLines(int lines);
    QToolButton* copyButton() const { return button_; }
    bool copied() const { return feedback_.copied(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void copyAll();
    void showCopied(bool copied);
    void showText();

    QString text_;
    std::optional<QString> emptyText_;
    CopyFeedback feedback_;
    CodeTextArea* area_;
    QToolButton* button_;
};

}  // namespace korvane
