/*
 * Builds the busiest-directories card on top of RankedCardView. showContent takes the snapshot's
 * top directories, or none when there is no snapshot, and directoryRow builds each row. A row
 * stacks a path label over a meter bar of the row's fraction. The path is elided at its head so
 * that its end stays visible. The run count is right-aligned beside them, and a directory context
 * menu is attached to the whole row.
 */
#include "Korvane/insights/views/DirectoriesCardView.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Korvane/insights/DirectoriesCardModel.h"
#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/CommandRows.h"
#include "Korvane/insights/views/ElidedLabel.h"
#include "Korvane/insights/views/MeterBar.h"
#include "Korvane/shared/LeftToRightText.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

namespace {

// A path that keeps its end visible: shortened at the head to the width it gets.
class HeadElidedLabel final : public QLabel {
  public:
    // A line break in the path is shown as a space, so that the row keeps one line.
    HeadElidedLabel(const QString& text, QWidget* parent)
        : QLabel(parent), full_(ElidedLabel::oneLine(VisibleText::shown(text))) {
        setObjectName("directoryPath");
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // The Ignored horizontal policy lets the layout give the label less than its text's width.
        // resizeEvent then elides the text to whatever width it gets, with 40 pixels as the floor.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }

    const QString& fullText() const { return full_; }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // The text is always elided from full_, never from the text now shown, so widening the
        // label brings the head back. It is isolated so that right-to-left words cannot reorder
        // the path's parts.
        setText(LeftToRightText::isolated(fontMetrics().elidedText(full_, Qt::ElideLeft, width())));
    }

  private:
    QString full_;
};

QWidget* directoryRow(const DirectoriesCardModel::Row& row, const InsightsActions& actions) {
    auto* widget = new QWidget;
    widget->setAccessibleName(row.label);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    auto* path = new HeadElidedLabel(row.label, widget);
    path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(path);
    column->addWidget(new MeterBar(row.fraction, "accent", widget));
    // Stretch factor 1 gives the path and bar column all the spare width, while the run count
    // keeps its size hint because its policy is Fixed.
    layout->addLayout(column, 1);
    auto* runs = new QLabel(row.runs, widget);
    runs->setObjectName("directoryRuns");
    runs->setTextFormat(Qt::PlainText);
    runs->setForegroundRole(QPalette::PlaceholderText);
    runs->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    runs->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    command_rows::markFigures(*runs);
    layout->addWidget(runs);
    // The menu acts on row.path, while the label and the accessible name show row.label.
    attachDirectoryContextMenu(*widget, row.path, actions);
    return widget;
}

}  // namespace

DirectoriesCardView::DirectoriesCardView(InsightsActions actions, QWidget* parent)
    : RankedCardView(std::move(actions), lookOf<DirectoriesCardModel>("folder", "accent"), parent) {
}

void DirectoriesCardView::showContent(const InsightsDashboardContent& content) {
    const auto& snapshot = content.snapshot();
    // Without a snapshot, nullopt passes through to showData in the same way as a snapshot that
    // lacks top directories.
    showData<DirectoriesCardModel>(snapshot ? snapshot->topDirectories : std::nullopt,
                                   directoryRow);
}

}  // namespace korvane
