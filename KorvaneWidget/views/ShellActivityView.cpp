/*
 * Builds the widget's card, which holds a summary column (heading, today's count, success row and
 * streak row) and a chart column (the most used program and the seven-day chart). setEntry fills
 * every label, shows or hides the optional rows, and refits the count. setFamily shows the chart
 * column only for the medium family. fitCount, which runs after each of these and on every resize,
 * shrinks the count's font to the width of one column. A left press followed by movement drags the
 * top-level window and emits moved; a press without movement, Enter or Space opens the application
 * instead, and a failure to open is reported in a single reused message box.
 */
#include "KorvaneWidget/views/ShellActivityView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/OpenURL.h"
#include "KorvaneQtSupport/VisibleText.h"
#include "KorvaneWidget/ShellActivityFormat.h"
#include "KorvaneWidget/WidgetIdentity.h"
#include "KorvaneWidget/views/EndElidedLabel.h"
#include "KorvaneWidget/views/ShellActivityChart.h"
#include "KorvaneWidget/views/WidgetColors.h"

namespace korvane {
namespace {

// fitCount repeats the layout's arithmetic with margin and columnSpacing, so the layout and the
// fitting stay in step only while both use these constants.
constexpr int margin = 16;
constexpr int columnSpacing = 16;
constexpr int rowSpacing = 6;
constexpr int captionPixels = 12;
constexpr int countPixels = 34;
// The smallest count size is static_cast<int>(34 × 0.6) = 20 px.
constexpr double countMinimumScale = 0.6;

QFont captionFont(const QFont& base, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(captionPixels);
    font.setWeight(weight);
    return font;
}

// The small symbols beside the rows, drawn here: icon themes have no common names for them.
QPixmap symbol(const QString& role, const QColor& ink, qreal ratio) {
    // The pixmap holds side × ratio device pixels and carries the ratio, so the painting below
    // stays in 12×12 logical units and is sharp on high-density screens. A role not listed here
    // yields a fully transparent pixmap.
    const int side = captionPixels;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (role == "terminal") {
        painter.setPen(QPen(ink, 1.2));
        painter.drawRoundedRect(QRectF(0.6, 1.6, side - 1.2, side - 3.2), 2, 2);
        painter.drawPolyline(QPolygonF({QPointF(3, 4.5), QPointF(5.5, 6.5), QPointF(3, 8.5)}));
        painter.drawLine(QPointF(6.5, 8.5), QPointF(9, 8.5));
    } else if (role == "success") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(0, 0, side, side));
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(3.3, 6.2), QPointF(5.3, 8.3), QPointF(8.8, 3.8)}));
    } else if (role == "streak") {
        QPainterPath flame;
        flame.moveTo(6, 0.5);
        flame.cubicTo(9, 3.5, 11, 6, 10.5, 8.5);
        flame.cubicTo(10, 11, 8, 11.8, 6, 11.8);
        flame.cubicTo(4, 11.8, 1.8, 11, 1.5, 8.5);
        flame.cubicTo(1.3, 6.5, 2.5, 5, 3.5, 4);
        flame.cubicTo(3.8, 5.5, 4.5, 6.2, 5.2, 6.4);
        flame.cubicTo(5, 4.5, 5.2, 2.5, 6, 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPath(flame);
    }
    return pixmap;
}

// A row of a symbol and a text, 4 px apart, centred vertically.
QWidget* symbolRow(QWidget* parent, QLabel*& text, QLabel*& icon) {
    // The new labels are returned through the reference parameters. The trailing stretch keeps the
    // symbol and text together at the left of the row.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    icon = new QLabel(row);
    text = new QLabel(row);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(text, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

}  // namespace

ShellActivityView::ShellActivityView(QWidget* parent) : QWidget(parent) {
    // Strong focus lets the keyboard reach the card, which is needed for Enter and Space in
    // keyPressEvent and for the focus ring in paintEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Shell Activity"));
    // The ratio is read once at construction, and the symbols are drawn at that density.
    const qreal ratio = devicePixelRatioF();
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(margin, margin, margin, margin);
    columns->setSpacing(columnSpacing);

    auto* summary = new QWidget(this);
    // Both columns ignore their size hints and get stretch 1, so they split the width evenly
    // whatever their text. fitCount relies on this when it divides the width by the number of
    // columns.
    summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* summaryLayout = new QVBoxLayout(summary);
    summaryLayout->setContentsMargins(0, 0, 0, 0);
    summaryLayout->setSpacing(rowSpacing);

    QLabel* headingIcon = nullptr;
    auto* headingRow = symbolRow(summary, heading_, headingIcon);
    //: The heading of the widget's summary: the figures below are today's.
    heading_->setText(tr("Today"));
    heading_->setFont(captionFont(font(), QFont::DemiBold));
    QPalette secondaryPalette = heading_->palette();
    secondaryPalette.setColor(QPalette::WindowText, secondary);
    heading_->setPalette(secondaryPalette);
    headingIcon->setPixmap(symbol("terminal", secondary, ratio));
    summaryLayout->addWidget(headingRow);

    count_ = new QLabel(summary);
    count_->setTextFormat(Qt::PlainText);
    count_->setWordWrap(false);
    // An ignored horizontal hint keeps a long count from widening the column; fitCount shrinks the
    // font instead.
    count_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont countFont = font();
    countFont.setPixelSize(countPixels);
    countFont.setWeight(QFont::DemiBold);
    count_->setFont(countFont);
    summaryLayout->addWidget(count_);
    summaryLayout->addStretch(1);

    QLabel* successIcon = nullptr;
    successRow_ = symbolRow(summary, successRate_, successIcon);
    successIcon->setPixmap(symbol("success", widgetcolors::success(), ratio));
    QFont digits = captionFont(font());
    digits.setStyleHint(QFont::Monospace);
    successRate_->setFont(digits);
    successRow_->setAccessibleName(tr("Success Rate"));
    summaryLayout->addWidget(successRow_);

    QLabel* streakIcon = nullptr;
    streakRow_ = symbolRow(summary, streak_, streakIcon);
    streakIcon->setPixmap(symbol("streak", widgetcolors::streak(), ratio));
    streak_->setFont(captionFont(font()));
    summaryLayout->addWidget(streakRow_);
    columns->addWidget(summary, 1);

    chartColumn_ = new QWidget(this);
    chartColumn_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* chartLayout = new QVBoxLayout(chartColumn_);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->setSpacing(rowSpacing);
    programRow_ = new QWidget(chartColumn_);
    auto* programLayout = new QHBoxLayout(programRow_);
    programLayout->setContentsMargins(0, 0, 0, 0);
    programLayout->setSpacing(4);
    //: Before the program word the user ran most often today.
    auto* mostUsed = new QLabel(tr("Most used"), programRow_);
    mostUsed->setObjectName("mostUsed");
    mostUsed->setTextFormat(Qt::PlainText);
    mostUsed->setFont(captionFont(font()));
    mostUsed->setPalette(secondaryPalette);
    // A long program word ends in "…" within the row; the tooltip names it whole.
    program_ = new EndElidedLabel(programRow_);
    QFont programFont = captionFont(font(), QFont::DemiBold);
    // If that family is not installed, the Monospace style hint lets font matching fall back to
    // another fixed-width face.
    programFont.setFamily("DejaVu Sans Mono");
    programFont.setStyleHint(QFont::Monospace);
    program_->setFont(programFont);
    program_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    programLayout->addWidget(mostUsed, 0, Qt::AlignVCenter);
    programLayout->addWidget(program_, 1, Qt::AlignVCenter);
    chartLayout->addWidget(programRow_);
    chart_ = new ShellActivityChart(chartColumn_);
    //: The accessible name of the widget's bar chart.
    chart_->setAccessibleName(tr("Commands in the last 7 days"));
    chartLayout->addWidget(chart_, 1);
    columns->addWidget(chartColumn_, 1);

    // chartColumn_ must exist before this call, because setFamily toggles it. The empty entry that
    // follows gives every label and row a defined initial state.
    setFamily(WidgetFamily::small);
    setEntry(ShellActivityEntry::empty(Date{}));
}

void ShellActivityView::setEntry(const ShellActivityEntry& entry) {
    // The count is set first, because fitCount at the end measures this text.
    count_->setText(QString::fromStdString(widgetformat::count(entry.today.commands)));
    const auto rate = entry.today.successRate();
    // Without a rate the row is hidden and its old text is left unchanged, because it is not
    // shown.
    successRow_->setVisible(rate.has_value());
    if (rate) {
        successRate_->setText(QString::fromStdString(widgetformat::percent(*rate)));
    }
    // The streak row appears only from 2 days on. Its text is updated even while hidden.
    streakRow_->setVisible(entry.streak >= 2);
    //: The streak row: %lld is the number of days in a row with commands.
    streak_->setText(
        tr("%lld-day streak")
            .replace("%lld", QString::fromStdString(widgetformat::count(entry.streak))));
    programRow_->setVisible(entry.topProgram.has_value());
    // The program word as stored, its direction controls written visibly.
    program_->setFullText(
        VisibleText::shown(QString::fromStdString(entry.topProgram.value_or(""))));
    const Calendar calendar = Calendar::current();
    QStringList letters;
    // The letters are built in the same order as entry.days, one per day, as setDays expects.
    for (const auto& day : entry.days) {
        letters << QString::fromStdString(widgetformat::narrowWeekday(day.day, calendar));
    }
    chart_->setDays(entry.days, letters);
    // The new count text may need a different size, so the font is refitted here rather than
    // waiting for a resize.
    fitCount();
}

void ShellActivityView::setFamily(WidgetFamily family) {
    family_ = family;
    // Only the medium family shows the chart, and fitCount's column count below follows the same
    // test.
    chartColumn_->setVisible(family == WidgetFamily::medium);
    fitCount();
}

// The count keeps one line: a long one is drawn smaller, down to 0.6 of its size.
void ShellActivityView::fitCount() {
    const int columns = family_ == WidgetFamily::medium ? 2 : 1;
    // Each column gets the width minus both margins and the gaps between columns, divided evenly.
    // For example, a medium card 338 px wide gives (338 − 32 − 16) / 2 = 145 px, and a small card
    // 170 px wide gives 170 − 32 = 138 px.
    const int available = (width() - 2 * margin - (columns - 1) * columnSpacing) / columns;
    QFont font = count_->font();
    const int smallest = static_cast<int>(countPixels * countMinimumScale);
    int pixels = countPixels;
    // The search starts again from 34 px each time, so a shorter count grows back. It steps down
    // one pixel at a time and stops at the first size that fits. If nothing from 34 to 21 fits,
    // the loop ends at 20 and that size is used without being measured.
    for (; pixels > smallest; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(count_->text()) <= available) {
            break;
        }
    }
    font.setPixelSize(pixels);
    count_->setFont(font);
}

void ShellActivityView::resizeEvent(QResizeEvent* event) {
    // The base handler runs first; width() already holds the new size when fitCount reads it.
    QWidget::resizeEvent(event);
    fitCount();
}

void ShellActivityView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(palette().color(QPalette::Window));
    // Insetting by half a pixel puts the 1 px border on pixel centres so it is not clipped at the
    // edges. The focus ring below is inset 1.5 px with a 2 px pen and a radius 1 px smaller, which
    // keeps it concentric inside the border.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 13, 13);
    }
}

void ShellActivityView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        openApplication();
        return;
    }
    // Every other key goes to QWidget's handler, which passes it on to the parent.
    QWidget::keyPressEvent(event);
}

void ShellActivityView::mousePressEvent(QMouseEvent* event) {
    // Only the left button starts a press or a drag; other buttons take the default handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Global coordinates are used because the window moves under the cursor while dragging, which
    // would shift widget-local positions.
    pressPosition_ = event->globalPosition().toPoint();
    windowStart_ = window()->pos();
    dragging_ = false;
}

void ShellActivityView::mouseMoveEvent(QMouseEvent* event) {
    // With no recorded press, for example after a release, movement is ignored.
    if (!pressPosition_) {
        return;
    }
    const QPoint offset = event->globalPosition().toPoint() - *pressPosition_;
    // A drag starts only once the cursor has moved the platform's drag distance, measured as a
    // Manhattan length. After that the window follows every move, including moves back inside that
    // distance.
    if (!dragging_ && offset.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    dragging_ = true;
    // The window moves by the same offset as the cursor, measured from where both were at the
    // press.
    window()->move(windowStart_ + offset);
}

void ShellActivityView::mouseReleaseEvent(QMouseEvent* event) {
    // A release of another button, or one without a recorded press, is not handled here.
    if (event->button() != Qt::LeftButton || !pressPosition_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The press is cleared before either branch, so later movement without a button does nothing.
    pressPosition_.reset();
    if (dragging_) {
        dragging_ = false;
        // moved is emitted once, at the end of a drag, with the final position rather than on
        // every step.
        emit moved(window()->pos());
        return;
    }
    // A press and release with no drag counts as a click and opens the application, like Enter
    // does.
    openApplication();
}

void ShellActivityView::openApplication() {
    // xdg-open may start and still find nothing to open the address with: that is logged and
    // told too, back on this thread, if the view is still there.
    try {
        // The QPointer lets the callback tell whether the view has since been destroyed. The
        // queued call on qApp moves the check and the message box onto the application's thread.
        openURLReaped(widget::openURL, [view = QPointer(this)](const std::string& reason) {
            Logger(widget::identifier, widget::logCategory)
                .error("cannot open the application: {}", Public(reason));
            QMetaObject::invokeMethod(
                qApp,
                [view, reason] {
                    if (view) {
                        view->tellOpenFailure(QString::fromStdString(reason));
                    }
                },
                Qt::QueuedConnection);
        });
    } catch (const std::exception& error) {
        // Failures that are thrown happen on this thread, so they are reported at once, without
        // queueing.
        Logger(widget::identifier, widget::logCategory)
            .error("cannot open the application: {}", Public(error.what()));
        tellOpenFailure(QString::fromStdString(error.what()));
    }
}

void ShellActivityView::tellOpenFailure(const QString& reason) {
    // One message at a time: another click updates the one that shows.
    if (!openFailure_) {
        openFailure_ = new QMessageBox(window());
        openFailure_->setIcon(QMessageBox::Warning);
        openFailure_->setWindowTitle(tr("Korvane"));
        // The reason is the system's text: shown as it is, never as markup.
        openFailure_->setTextFormat(Qt::PlainText);
        openFailure_->setAttribute(Qt::WA_DeleteOnClose);
    }
    //: Shown when a click on the widget could not open the application; %1 is the system's
    //: reason
    openFailure_->setText(
        tr("Korvane could not be opened. The desktop could not open it from the widget (%1). "
           "Open Korvane from the applications menu; if it is missing there, reinstall it.")
            .arg(reason));
    // open() shows the box window-modal and returns at once, so a failure reported from a queued
    // call does not block the event loop.
    openFailure_->open();
}

}  // namespace korvane
