#pragma once

#include <QDateEdit>
#include <QDialog>
#include <QTimeZone>
#include <optional>

#include "Korvane/history/HistoryDateFilter.h"
#include "Korvane/history/SearchViewModel.h"

namespace korvane {

// "Date Range": picks the first and last day of a custom date filter. Opens at the days of
// the filter in force (the last seven days without one); Apply (Return) hands over a range
// of the two instants as held, Cancel (Escape) changes nothing. A changed date keeps its
// instant's local time of day.
class HistoryDateRangeDialog : public QDialog {
    Q_OBJECT

  public:
    HistoryDateRangeDialog(const std::optional<HistoryDateFilter>& filter, Date now,
                           const Calendar& calendar, QWidget* parent = nullptr);

    // A window-modal dialog over `parent` seeded with the model's filter, whose Apply sets the
    // model's filter; deletes itself when closed.
    static HistoryDateRangeDialog* present(SearchViewModel& model, QWidget* parent);

    Date from() const { return from_; }
    Date through() const { return through_; }
    QDateEdit* fromEdit() const { return fromEdit_; }
    QDateEdit* toEdit() const { return toEdit_; }

  signals:
    void applied(const korvane::HistoryDateFilter& filter);

  private:
    Date withDate(Date instant, const QDate& date) const;
    QDate localDate(Date instant) const;
    void updateBounds();

    QTimeZone zone_;
    Date from_;
    Date through_;
    QDate latest_;
    QDateEdit* fromEdit_;
    QDateEdit* toEdit_;
};

}  // namespace korvane
