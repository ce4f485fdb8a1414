#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <optional>

#include "Korvane/insights/views/InsightPanel.h"

namespace korvane {

// A card of the dashboard: its title with an icon, an optional subtitle, and a body that is
// a small progress indicator until the card's data is loaded, its empty text when the data
// has nothing to show, and its content otherwise; or, over all of them, why the card could
// not be computed.
class InsightCard : public InsightPanel {
    Q_OBJECT

  public:
    enum class State { loading, empty, content, failed };

    // `iconName`: a theme icon; `tintRole`: the colour role of the icon (InsightPanel).
    InsightCard(const QString& title, const QString& iconName, const QString& tintRole,
                QWidget* parent = nullptr);

    // The subtitle shows only with content.
    void setSubtitle(const QString& subtitle);
    void setEmptyText(const QString& text);
    // Takes ownership of `content`.
    void setContent(QWidget* content);
    void setState(bool isLoaded, bool isEmpty);
    // The card could not be computed, for this reason ("Could not compute this card: …"),
    // or, with none, shows its state again.
    void setFailure(const std::optional<QString>& failure);

    State state() const { return state_; }
    QString title() const { return title_->text(); }
    const QLabel& subtitleLabel() const { return *subtitle_; }
    const QLabel& emptyLabel() const { return *empty_; }
    const QLabel& failureLabel() const { return *failure_; }

  private:
    void showState();

    QLabel* title_;
    QLabel* subtitle_;
    QLabel* empty_;
    QLabel* failure_;
    QWidget* loading_;
    QWidget* content_;
    QVBoxLayout* body_;
    // What the data makes of the card, and what the card shows (failed over it).
    State dataState_ = State::loading;
    State state_ = State::loading;
};

}  // namespace korvane
