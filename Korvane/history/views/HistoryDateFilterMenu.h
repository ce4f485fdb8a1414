#pragma once

#include <QMenu>
#include <QString>
#include <optional>
#include <vector>

#include "Korvane/history/SearchViewModel.h"

namespace korvane {

// The Date menu of the History page's Filter menu: "Any Date", the presets and, while one is
// active, the custom range as exclusive checkable items bound to the model's date filter,
// then "Custom Range…", which asks the page to open the range dialog.
class HistoryDateFilterMenu : public QMenu {
    Q_OBJECT

  public:
    explicit HistoryDateFilterMenu(SearchViewModel& model, QWidget* parent = nullptr);

    // "calendar" without a date filter, "calendar.badge.clock" with one.
    QString iconName() const;

  signals:
    void customRangeRequested();

  private:
    struct Choice {
        QAction* action;
        std::optional<HistoryDateFilter> value;
    };

    void refresh();

    SearchViewModel& model_;
    std::vector<Choice> choices_;
    QAction* customRange_ = nullptr;
};

}  // namespace korvane
