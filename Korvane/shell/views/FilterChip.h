#pragma once

#include <QFrame>
#include <QToolButton>

#include "Korvane/inspector/views/MiddleElidedLabel.h"

namespace korvane {

// One token of the search field: its icon and title, cut in the middle to at most
// `maximumWidth` (the whole title in the tooltip), and a ✕ button that asks to remove it. A
// click on the title leaves the filter in place.
class FilterChip : public QFrame {
    Q_OBJECT

  public:
    static constexpr int maximumWidth = 220;

    FilterChip(const QString& title, const QIcon& icon, QWidget* parent = nullptr);

    MiddleElidedLabel* titleLabel() const { return title_; }
    QToolButton* removeButton() const { return remove_; }

  signals:
    void removeRequested();

  private:
    MiddleElidedLabel* title_;
    QToolButton* remove_;
};

}  // namespace korvane
