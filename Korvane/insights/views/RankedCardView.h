#pragma once

#include <QString>
#include <any>
#include <optional>
#include <vector>

#include "Korvane/insights/InsightsActions.h"
#include "Korvane/insights/views/CommandRows.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"
#include "Korvane/insights/views/RankedList.h"

namespace korvane {

// A card of the dashboard that lists its model's rows in a RankedList: one widget a row,
// made anew from the snapshot on every update that changes them while the list keeps its
// expansion.
class RankedCardView : public InsightsCardView {
    Q_OBJECT

  public:
    const InsightCard& card() const { return *card_; }
    RankedList& list() { return *list_; }

  protected:
    // What the card shows around its rows.
    struct Look {
        QString title;
        QString iconName;  // a theme icon
        QString tintRole;  // the icon's colour role (InsightPanel)
        std::optional<QString> subtitle;
        QString emptyText;
        int collapsedCount = 0;  // rows shown before "Show All"
    };

    RankedCardView(InsightsActions actions, const Look& look, QWidget* parent);

    // The look of a card of `Model`: its title, subtitle (when it has one), empty text and
    // collapsed count.
    template <typename Model>
    static Look lookOf(QString iconName, QString tintRole) {
        Look look{.title = Model::title(),
                  .iconName = std::move(iconName),
                  .tintRole = std::move(tintRole),
                  .emptyText = Model::emptyText(),
                  .collapsedCount = Model::collapsedCount};
        if constexpr (requires { Model::subtitle(); }) {
            look.subtitle = Model::subtitle();
        }
        return look;
    }

    // Shows `model`'s state and one row a model row, each made by `makeRow(row, actions)`.
    template <typename Model, typename MakeRow>
    void showModel(const Model& model, MakeRow makeRow) {
        card_->setState(model.isLoaded(), model.isEmpty());
        std::vector<QWidget*> rows;
        for (const auto& row : model.rows()) {
            rows.push_back(makeRow(row, actions_));
        }
        command_rows::alignFigures(rows);
        list_->setRows(rows);
    }

    // Shows a `Model` of `data` as showModel does, unless the card shows that data already: a
    // load hands every card the dashboard's content again as each other card arrives, and
    // making all their rows again each time held the GUI thread for tens of milliseconds.
    template <typename Model, typename Data, typename MakeRow>
    void showData(const Data& data, MakeRow makeRow) {
        if (const auto* shown = std::any_cast<Data>(&shownData_);
            shown != nullptr && *shown == data) {
            return;
        }
        shownData_ = data;
        showModel(Model(data), makeRow);
    }

  private:
    InsightsActions actions_;
    std::any shownData_;  // what showData showed last
    InsightCard* card_;
    RankedList* list_;
};

}  // namespace korvane
