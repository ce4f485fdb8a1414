#pragma once

#include <QEvent>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

// Lets a line edit show a text with its direction controls written visibly ("<U+202E>") while
// the text it holds stays exact. An edit replaces the characters of the range it changed, a
// written control standing for its one character: typing around it keeps it, deleting any part
// of it removes it, and a control typed or pasted in is shown written. Copy and Cut give the
// exact characters, and Undo and Redo bring back the exact texts, by key, by the context menu
// and by the slots below (the Edit menu calls them): the edit's own history holds the shown
// characters, which would bring a control back as its written form. The edit's own text() is
// the shown text; read text() here instead.
class VisibleTextEditing : public QObject {
    Q_OBJECT

  public:
    explicit VisibleTextEditing(QLineEdit& edit);

    // The exact text.
    const QString& text() const { return shown_.stored(); }
    // Shows `text` without signalling an edit; the cursor goes to its end.
    void setText(const QString& text);
    // The exact characters of the shown range [start, end).
    QString text(qsizetype start, qsizetype end) const { return shown_.storedText(start, end); }

  public slots:
    void copy() const;
    void cut();
    void undo();
    void redo();

  signals:
    // The user changed the text: the exact text after the change. A text the program sets on
    // the line edit itself is taken as exact and is not an edit, unless it empties the field.
    void textEdited(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void shownTextChanged(const QString& shown);
    void show(const QString& text, qsizetype cursor);
    void copySelection() const;
    // The user changed the stored text from `before` (the cursor at `cursor`): `removed`
    // characters at `from` gave way to `inserted` ones.
    void remember(const QString& before, qsizetype cursor, qsizetype from, qsizetype removed,
                  qsizetype inserted);
    void restore(bool undoing);
    bool contextMenu(QEvent* event);

    struct State {
        QString text;
        qsizetype cursor = 0;
    };
    // One step of typing or deleting, to join the next one like it to.
    struct Edit {
        qsizetype from = 0;
        qsizetype removed = 0;
        qsizetype inserted = 0;
    };
    std::vector<State> undoStates_;
    std::vector<State> redoStates_;
    std::optional<Edit> lastEdit_;

    QLineEdit& edit_;
    VisibleText shown_;
    bool showing_ = false;
    bool userEditing_ = false;
};

}  // namespace korvane
