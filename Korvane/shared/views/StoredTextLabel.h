#pragma once

#include <QLabel>
#include <QString>

#include "KorvaneQtSupport/ShownText.h"

namespace korvane {

// A plain-text label that shows a stored text otherwise than it is stored (direction controls
// written visibly, isolates, a cut "…") and, when selectable, copies what is stored: a
// selection copied by key, by the Edit menu's Copy (the copy() slot), by the context menu or
// as the X11 selection gives the stored characters of the range it covers.
class StoredTextLabel : public QLabel {
    Q_OBJECT

  public:
    explicit StoredTextLabel(QWidget* parent = nullptr);

    // Shows `stored` with its direction controls written visibly.
    void setStoredText(const QString& stored);
    const QString& storedText() const { return shown_.stored(); }
    // The stored characters of the selection, empty without one.
    QString selectedStoredText() const;

  public slots:
    void copy() const;

  protected:
    // Shows the text of `shown`, mapped back to its stored text.
    void showMapped(ShownText shown);
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    ShownText shown_;
};

}  // namespace korvane
