/*
 * Shows the Top Programs card: showContent builds a TopProgramsCardModel from the snapshot's
 * program trends, the summary's command count and the calendar, then sets the card's state and
 * subtitle on every call. The grid body is rebuilt only when the trends or the total differ from
 * the pair last shown, so the same content handed in again keeps the existing labels. rebuild
 * makes a new body widget with a header row and one row per program (name, sparkline, command
 * count, share), hands it to the card and keeps the name and share labels for nameLabels() and
 * shareLabels().
 */
#include "Korvane/insights/views/TopProgramsCardView.h"

#include <QFontDatabase>
#include <QHBoxLayout>

#include "Korvane/insights/InsightsFormat.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/FocusRing.h"
#include "Korvane/insights/views/SparklineView.h"
#include "Korvane/shared/LeftToRightText.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {
namespace {

// Plain text format keeps program names containing markup characters from being read as rich text;
// secondary labels take the placeholder text color.
QLabel* plainLabel(const QString& text, QWidget* parent, bool secondary = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    if (secondary) {
        label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
}

}  // namespace

TopProgramsCardView::TopProgramsCardView(InsightsActions actions, Calendar calendar,
                                         QWidget* parent)
    : InsightsCardView(parent), actions_(std::move(actions)), calendar_(std::move(calendar)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    card_ = new InsightCard(tr("Top Programs"), "utilities-terminal", "accent", this);
    card_->setEmptyText(tr("No dated commands in this period."));
    body_ = new QWidget(card_);
    card_->setContent(body_);
    layout->addWidget(card_);
    setAccessibleName(tr("Top Programs"));
}

void TopProgramsCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    std::optional<ProgramTrends> trends = snapshot ? snapshot->programs : std::nullopt;
    // Without the period's commands (a summary not computed yet, or failed) the shares are of
    // the listed programs.
    const auto summary = content.summary();
    std::optional<int64_t> total =
        summary ? std::optional<int64_t>(summary->commands) : std::nullopt;
    const TopProgramsCardModel model(trends, total, calendar_);
    // State and subtitle come from the model built on this call, so they are updated even when the
    // rebuild below is skipped.
    card_->setState(model.isLoaded(), model.isEmpty());
    card_->setSubtitle(model.subtitle().value_or(QString()));
    // The comparison runs before trends is moved into shown_; a change in either the trends or the
    // total triggers a rebuild.
    if (trends != shown_ || total != shownTotal_) {
        shown_ = std::move(trends);
        shownTotal_ = total;
        rebuild(model);
    }
    // body_ is read after rebuild may have replaced it, so the description lands on the body now
    // shown.
    body_->setAccessibleDescription(model.subtitle().value_or(QString()));
}

void TopProgramsCardView::rebuild(const TopProgramsCardModel& model) {
    // The label lists are emptied first and refilled only by the loop below, so they hold just the
    // labels of the new body; with no trends they stay empty.
    names_.clear();
    shares_.clear();
    // A fresh body is built each time and handed to the card once it is filled.
    auto* body = new QWidget(card_);
    body->setAccessibleName(tr("Top Programs"));
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    // Column 1, the sparklines and the range header, takes any spare width.
    grid->setColumnStretch(1, 1);
    if (model.trends()) {
        QFont caption = font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        auto header = [&](const QString& text, int column, Qt::Alignment alignment) {
            QLabel* label = plainLabel(text, body, true);
            label->setFont(caption);
            grid->addWidget(label, 0, column, alignment);
            return label;
        };
        header(tr("Program"), 0, Qt::AlignLeft);
        auto* range = new QWidget(body);
        auto* rangeRow = new QHBoxLayout(range);
        rangeRow->setContentsMargins(0, 0, 0, 0);
        // Either bound of the trend range may be absent; an absent one adds no label.
        const auto [first, last] = model.trendRange();
        // The first bucket at the leading edge, the last at the trailing edge.
        for (const auto& text : {first, last}) {
            if (text) {
                QLabel* label = plainLabel(*text, range, true);
                label->setFont(caption);
                rangeRow->addWidget(label);
            }
            if (text == first) {
                rangeRow->addStretch(1);
            }
        }
        grid->addWidget(range, 0, 1);
        header(tr("Commands"), 2, Qt::AlignRight);
        //: Column header in Top Programs: each program's percentage of all commands (a noun,
        //: not the verb)
        header(tr("Share"), 3, Qt::AlignRight);

        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPointSizeF(font().pointSizeF());
        const QColor tint = InsightPanel::roleColor(*this, "accent");
        int row = 1;
        for (const auto& program : model.trends()->programs) {
            const QString name = QString::fromStdString(program.name);
            QLabel* label = plainLabel(QString(), body);
            label->setFont(mono);
            // Elided in the middle to nameWidth less the focus ring margin on each side, so both
            // ends of a long name stay readable, and isolated so it reads left to right; the
            // accessible name keeps the full name.
            label->setText(LeftToRightText::isolated(QFontMetrics(mono).elidedText(
                VisibleText::shown(name), Qt::ElideMiddle, nameWidth - 2 * FocusRing::margin)));
            label->setMaximumWidth(nameWidth);
            label->setAccessibleName(name);
            // The context menu is given the full, unelided name.
            attachCommandContextMenu(*label, name, actions_);
            names_.push_back(label);
            grid->addWidget(label, row, 0, Qt::AlignLeft);
            grid->addWidget(new SparklineView(program.trend, tint, body), row, 1);
            grid->addWidget(plainLabel(insights_format::integer(program.total), body), row, 2,
                            Qt::AlignRight);
            // Shares use the secondary color and are kept in list order for shareLabels().
            shares_.push_back(plainLabel(model.share(program), body, true));
            grid->addWidget(shares_.back(), row, 3, Qt::AlignRight);
            ++row;
        }
    }
    card_->setContent(body);
    body_ = body;
    // The state is set again once the new body is in place, with the same values showContent used.
    card_->setState(model.isLoaded(), model.isEmpty());
}

}  // namespace korvane
