#include "Korvane/history/views/HistoryDateRangeDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace korvane {

namespace {

qint64 milliseconds(Date instant) {
    return static_cast<qint64>(std::llround(secondsSince1970(instant) * 1000.0));
}

}  // namespace

HistoryDateRangeDialog::HistoryDateRangeDialog(const std::optional<HistoryDateFilter>& filter,
                                               Date now, const Calendar& calendar, QWidget* parent)
    : QDialog(parent), zone_(QByteArray::fromStdString(calendar.timeZoneIdentifier())) {
    const auto interval =
        filter.value_or(HistoryDateFilter::last7Days()).dateInterval(now, calendar);
    from_ = interval.start;
    through_ = interval.end.value_or(now);
    // A clock set back must never make the dialog refuse its own first values.
    latest_ = std::max(localDate(now), localDate(through_));

    //: Title of the dialog that picks the days of the history shown.
    setWindowTitle(tr("Date Range"));
    setWindowModality(Qt::WindowModal);
    // As high as its rows and buttons: a fixed height left an empty band above the buttons.
    setMinimumWidth(360);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    fromEdit_ = new QDateEdit(localDate(from_), this);
    toEdit_ = new QDateEdit(localDate(through_), this);
    // The locale's short date with the whole year: "12/8/26" leaves the century to guess.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QStringLiteral("yyyy"))) {
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    }
    for (QDateEdit* edit : {fromEdit_, toEdit_}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(format);
    }
    fromEdit_->setAccessibleName(tr("From"));
    toEdit_->setAccessibleName(tr("To"));
    form->addRow(tr("From"), fromEdit_);
    form->addRow(tr("To"), toEdit_);
    updateBounds();

    connect(fromEdit_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        from_ = withDate(from_, date);
        updateBounds();
    });
    connect(toEdit_, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        through_ = withDate(through_, date);
        updateBounds();
    });

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* apply = buttons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    apply->setDefault(true);
    apply->setAutoDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        emit applied(HistoryDateFilter::days(from_, through_));
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

HistoryDateRangeDialog* HistoryDateRangeDialog::present(SearchViewModel& model, QWidget* parent) {
    auto* dialog =
        new HistoryDateRangeDialog(model.filterDate(), model.now(), model.calendar(), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &HistoryDateRangeDialog::applied, &model,
            [&model](const HistoryDateFilter& filter) { model.setFilterDate(filter); });
    dialog->QDialog::open();
    return dialog;
}

Date HistoryDateRangeDialog::withDate(Date instant, const QDate& date) const {
    QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds(instant), zone_);
    local.setDate(date);
    return dateFromSecondsSince1970(static_cast<double>(local.toMSecsSinceEpoch()) / 1000.0);
}

QDate HistoryDateRangeDialog::localDate(Date instant) const {
    return QDateTime::fromMSecsSinceEpoch(milliseconds(instant), zone_).date();
}

void HistoryDateRangeDialog::updateBounds() {
    // "From" takes any day up to "To"; "To" any day from "From" up to today.
    fromEdit_->setMaximumDate(toEdit_->date());
    toEdit_->setMinimumDate(fromEdit_->date());
    toEdit_->setMaximumDate(latest_);
}

}  // namespace korvane
