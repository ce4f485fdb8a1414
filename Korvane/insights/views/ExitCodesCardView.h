#pragma once

#include <QBoxLayout>
#include <QWidget>
#include <optional>
#include <vector>

#include "Korvane/insights/ExitCodesCardModel.h"
#include "Korvane/insights/views/InsightCard.h"
#include "Korvane/insights/views/InsightsCardFactory.h"

namespace korvane {

class ExitCodesDonut;
class ExitCodesLegendRow;

// The exit-code card: the donut beside its legend while the width allows, else above it.
// Hovering or focusing a legend row, or pointing at a sector, selects that slice.
class ExitCodesCardView final : public InsightsCardView {
    Q_OBJECT

  public:
    explicit ExitCodesCardView(QWidget* parent = nullptr);
    // The rows and the donut stop reporting first: closing the card moves the focus away
    // from a row after this part of the card is gone.
    ~ExitCodesCardView() override;

    void showContent(const InsightsDashboardContent& content) override;

    const InsightCard& card() const { return *card_; }
    const ExitCodesHover& hover() const { return hover_; }
    const ExitCodesCardModel& model() const { return model_; }
    // The slice shown as selected now.
    std::optional<ExitCodesCardModel::Slice> selectedSlice() const;
    // Whether the donut sits beside the legend (else above it).
    bool isSideBySide() const;
    const std::vector<ExitCodesLegendRow*>& legendRows() const { return rows_; }
    ExitCodesDonut& donut() { return *donut_; }

    // The pointer entered or left a legend row, or moved on the donut.
    void enterRow(int64_t id);
    void leaveRow(int64_t id);
    void pointAt(std::optional<int64_t> angleValue);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showSelection();
    void arrange();

    ExitCodesCardModel model_{std::nullopt};
    std::optional<std::vector<ExitCodeCount>> shownCodes_;
    ExitCodesHover hover_;
    InsightCard* card_;
    QWidget* content_;
    QBoxLayout* arrangement_;
    ExitCodesDonut* donut_;
    QWidget* legend_;
    std::vector<ExitCodesLegendRow*> rows_;
};

// The donut: one sector per slice, the selected count (or the total) in its hole.
class ExitCodesDonut final : public QWidget {
    Q_OBJECT

  public:
    explicit ExitCodesDonut(ExitCodesCardView& card, QWidget* parent = nullptr);
    // Stops reporting the pointer to the card.
    void forgetCard() { card_ = nullptr; }

    void showSlices(const ExitCodesCardModel& model,
                    const std::optional<ExitCodesCardModel::Slice>& selected);
    QString centerNumber() const { return number_; }
    QString centerCaption() const { return caption_; }
    // The font of the number in the hole: `base` enlarged and semibold, made smaller until
    // `number` fits `room` pixels whole.
    static QFont centerNumberFont(const QFont& base, const QString& number, double room);
    // The value on the running-count scale under `point`; none outside the ring.
    std::optional<int64_t> valueAt(QPointF point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    ExitCodesCardView* card_;
    ExitCodesCardModel model_{std::nullopt};
    std::optional<ExitCodesCardModel::Slice> selected_;
    QString number_;
    QString caption_;
};

// One legend row: colour, code, meaning and share. Hover and focus select its slice.
class ExitCodesLegendRow final : public QWidget {
    Q_OBJECT

  public:
    ExitCodesLegendRow(ExitCodesCardView& card, const ExitCodesCardModel& model,
                       const ExitCodesCardModel::Slice& slice, QWidget* parent = nullptr);

    int64_t id() const { return slice_.id(); }
    // Stops reporting hover and focus to the card.
    void forgetCard() { card_ = nullptr; }
    void setFaded(bool faded);
    bool isFaded() const { return faded_; }

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    ExitCodesCardView* card_;
    ExitCodesCardModel::Slice slice_;
    bool faded_ = false;
};

}  // namespace korvane
