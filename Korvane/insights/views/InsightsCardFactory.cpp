/*
 * Builds the dashboard's card views from registered builders and falls back to generic views.
 * `make` looks the card up in `cards_` and otherwise creates a GenericCard; `makeTiles` uses
 * `tiles_` if it is set and otherwise a GenericTiles. The generic card counts the entries of its
 * field in the snapshot through `entryCount`. No count means loading, zero means empty, and any
 * other count shows "N entries" or "N days with commands". The default `showFailure` hands the
 * failure to the first InsightCard inside the view.
 */
#include "Korvane/insights/views/InsightsCardFactory.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "Korvane/insights/InsightsFormat.h"
#include "Korvane/insights/views/InsightCard.h"

namespace korvane {
namespace {

using Card = InsightsDashboardCard;

// How many entries the card's field holds; none while it is absent.
std::optional<size_t> entryCount(Card card, const std::optional<InsightsSnapshot>& snapshot) {
    // Without a snapshot every card counts as not loaded yet.
    if (!snapshot) {
        return std::nullopt;
    }
    // An absent field gives none, which means loading; a present but empty field gives 0, which
    // means empty.
    const auto size = [](const auto& field) -> std::optional<size_t> {
        return field ? std::optional<size_t>(field->size()) : std::nullopt;
    };
    switch (card) {
        case Card::activity:
        case Card::calendar:
        case Card::heatmap:
            // The three dated cards all count the days of the activity.
            return snapshot->activity ? std::optional<size_t>(snapshot->activity->days.size())
                                      : std::nullopt;
        case Card::exitCodes:
            return size(snapshot->exitCodes);
        case Card::programs:
            return snapshot->programs ? std::optional<size_t>(snapshot->programs->programs.size())
                                      : std::nullopt;
        case Card::mostFailed:
            return size(snapshot->mostFailed);
        case Card::corrections:
            return size(snapshot->corrections);
        case Card::timeByProgram:
            return size(snapshot->timeByProgram);
        case Card::slowest:
            return size(snapshot->slowest);
        case Card::directories:
            return size(snapshot->topDirectories);
        case Card::newTools:
            return size(snapshot->newTools);
        case Card::machines: {
            const auto hosts = size(snapshot->hosts);
            const auto shells = size(snapshot->shells);
            // Both fields must be present: 2 hosts and 3 shells give 5, and a missing one keeps
            // the card loading.
            return hosts && shells ? std::optional<size_t>(*hosts + *shells) : std::nullopt;
        }
    }
    // Reached only for a value outside the enum's named cards.
    return std::nullopt;
}

QString iconName(Card card) {
    switch (card) {
        case Card::activity:
            return "view-statistics";
        case Card::calendar:
            return "view-calendar";
        case Card::heatmap:
            return "view-grid";
        case Card::exitCodes:
            return "dialog-error";
        case Card::programs:
            return "utilities-terminal";
        case Card::mostFailed:
            return "dialog-warning";
        case Card::corrections:
            return "tools-check-spelling";
        case Card::timeByProgram:
            return "chronometer";
        case Card::slowest:
            return "player-time";
        case Card::directories:
            return "folder";
        case Card::newTools:
            return "starred";
        case Card::machines:
            return "computer";
    }
    // Reached only for a value outside the enum's named cards.
    return {};
}

// The stand-in of a card whose own view is not registered.
class GenericCard final : public InsightsCardView {
  public:
    GenericCard(Card card, QWidget* parent) : InsightsCardView(parent), card_(card) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // "accent" is not one of `roleColor`'s names, so the fallback dot takes the highlight
        // colour.
        panel_ = new InsightCard(InsightsCardFactory::title(card), iconName(card), "accent", this);
        panel_->setEmptyText(card == Card::activity || card == Card::calendar ||
                                     card == Card::heatmap
                                 ? tr("No dated commands in this period.")
                                 : tr("Nothing to show in this period."));
        summary_ = new QLabel(panel_);
        summary_->setTextFormat(Qt::PlainText);
        panel_->setContent(summary_);
        layout->addWidget(panel_);
        setAccessibleName(InsightsCardFactory::title(card));
    }

    void showContent(const InsightsDashboardContent& content) override {
        const auto count = entryCount(card_, content.snapshot());
        // No count gives loading. A count of 0 gives empty, and 12 gives content showing "12
        // entries".
        panel_->setState(count.has_value(), count.value_or(0) == 0);
        // Without a count the summary keeps its old text, but the loading state hides it.
        if (count) {
            const QString number = insights_format::integer(static_cast<int64_t>(*count));
            //: Statistics card placeholder: days of the period with at least one command
            summary_->setText(isDated() ? tr("%1 days with commands").arg(number)
                                        //: Statistics card placeholder: entries of the card
                                        : tr("%1 entries").arg(number));
        }
    }

  private:
    bool isDated() const {
        return card_ == Card::activity || card_ == Card::calendar || card_ == Card::heatmap;
    }

    Card card_;
    InsightCard* panel_;
    QLabel* summary_;
};

// The stand-in of the summary tiles: the number of commands of the period.
class GenericTiles final : public InsightsCardView {
  public:
    explicit GenericTiles(QWidget* parent) : InsightsCardView(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        panel_ = new InsightCard(tr("Commands"), "utilities-terminal", "accent", this);
        panel_->setEmptyText(tr("No commands in this period."));
        value_ = new QLabel(panel_);
        value_->setTextFormat(Qt::PlainText);
        QFont large = value_->font();
        large.setPointSizeF(large.pointSizeF() * 1.6);
        large.setBold(true);
        value_->setFont(large);
        panel_->setContent(value_);
        layout->addWidget(panel_);
    }

    void showContent(const InsightsDashboardContent& content) override {
        const auto summary = content.summary();
        // The tiles are never reported empty: they load until the summary arrives and then show
        // it.
        panel_->setState(summary.has_value(), false);
        value_->setText(summary ? insights_format::integer(summary->commands)
                                : QStringLiteral("–"));
    }

  private:
    InsightCard* panel_;
    QLabel* value_;
};

}  // namespace

void InsightsCardView::showFailure(const std::optional<QString>& failure) {
    // Uses the first InsightCard found among the view's children. A view without one drops the
    // failure unless it overrides this method.
    if (auto* card = findChild<InsightCard*>()) {
        card->setFailure(failure);
    }
}

QString InsightsCardFactory::title(InsightsDashboardCard card) {
    switch (card) {
        case Card::activity:
            return QObject::tr("Activity");
        case Card::calendar:
            return QObject::tr("Calendar");
        case Card::heatmap:
            return QObject::tr("When You Work");
        case Card::exitCodes:
            return QObject::tr("Exit Codes");
        case Card::programs:
            return QObject::tr("Top Programs");
        case Card::mostFailed:
            return QObject::tr("Most Failed");
        case Card::corrections:
            return QObject::tr("Likely Corrections");
        case Card::timeByProgram:
            return QObject::tr("Where the Time Goes");
        case Card::slowest:
            return QObject::tr("Slowest Commands");
        case Card::directories:
            return QObject::tr("Top Directories");
        case Card::newTools:
            return QObject::tr("New Tools");
        case Card::machines:
            return QObject::tr("Machines");
    }
    return {};
}

void InsightsCardFactory::registerCard(InsightsDashboardCard card, Make make) {
    // Registering a card again replaces its earlier builder.
    cards_[card] = std::move(make);
}

void InsightsCardFactory::registerTiles(Make make) {
    tiles_ = std::move(make);
}

InsightsCardView* InsightsCardFactory::make(InsightsDashboardCard card,
                                            const InsightsActions& actions, QWidget* parent) const {
    if (const auto found = cards_.find(card); found != cards_.end()) {
        // The registered builder gets the actions and the parent and returns the view it made.
        return found->second(actions, parent);
    }
    return new GenericCard(card, parent);
}

InsightsCardView* InsightsCardFactory::makeTiles(const InsightsActions& actions,
                                                 QWidget* parent) const {
    // An unset `std::function` tests false, so the generic tiles are used.
    return tiles_ ? tiles_(actions, parent) : new GenericTiles(parent);
}

}  // namespace korvane
