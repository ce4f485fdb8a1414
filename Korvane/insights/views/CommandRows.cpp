/*
 * Builds the pieces of ranked command rows: a middle-elided command label, unshortened figure
 * labels, and a row that stacks the label over a MeterBar beside a figures box. markFigures tags
 * each figures box with a dynamic property. alignFigures, called once the rows exist, finds the
 * tagged children and fixes them all to the widest one's size hint. The row's tool tip and menu
 * come from attachCommandContextMenu.
 */
#include "Korvane/insights/views/CommandRows.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>

#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/InsightPanel.h"
#include "Korvane/insights/views/MeterBar.h"
#include "Korvane/shared/ShownBeginning.h"

namespace korvane::command_rows {

ElidedLabel* commandLabel(const QString& command, QWidget* parent) {
    // Only the ends the line can show: eliding a command of a million characters measures all
    // of it, at every paint.
    auto* label = new ElidedLabel(shownEnds(command, 1), Qt::ElideMiddle, parent);
    label->setObjectName("command");
    label->setLeftToRightText(true);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The Ignored horizontal policy keeps the label's text width from widening the row; the layout
    // decides the width and the label elides to fit it.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

QLabel* figureLabel(const QString& text, const QString& role, bool small, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (small) {
        font.setPointSizeF(font.pointSizeF() * 0.85);
    }
    label->setFont(font);
    // Only the exact role "secondary" takes the palette's placeholder colour; any other role is
    // written as WindowText into a copy of the label's palette.
    if (role == "secondary") {
        label->setForegroundRole(QPalette::PlaceholderText);
    } else {
        QPalette tinted = label->palette();
        tinted.setColor(QPalette::WindowText, InsightPanel::roleColor(*label, role));
        label->setPalette(tinted);
    }
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

namespace {

constexpr const char* figuresProperty = "rowFigures";

}  // namespace

void markFigures(QWidget& figures) {
    figures.setProperty(figuresProperty, true);
}

void alignFigures(const std::vector<QWidget*>& rows) {
    std::vector<QWidget*> columns;
    int widest = 0;
    for (QWidget* row : rows) {
        // findChildren searches recursively, so a marked box nested anywhere in a row is found;
        // with no marked boxes, widest stays 0 and nothing is changed.
        for (QWidget* child : row->findChildren<QWidget*>()) {
            if (child->property(figuresProperty).toBool()) {
                columns.push_back(child);
                widest = std::max(widest, child->sizeHint().width());
            }
        }
    }
    for (QWidget* column : columns) {
        column->setFixedWidth(widest);
    }
}

QWidget* commandBarRow(const QString& command, double fraction, const QString& tintRole,
                       const std::function<void(QVBoxLayout& figures, QWidget& row)>& addFigures,
                       const InsightsActions& actions) {
    auto* widget = new QWidget;
    widget->setAccessibleName(command);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->addWidget(commandLabel(command, widget));
    column->addWidget(new MeterBar(fraction, tintRole, widget));
    layout->addLayout(column, 1);
    auto* figuresBox = new QWidget(widget);
    markFigures(*figuresBox);
    auto* figures = new QVBoxLayout(figuresBox);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(1);
    // The widgets that addFigures adds land in the marked box, which alignFigures later widens.
    addFigures(*figures, *widget);
    layout->addWidget(figuresBox);
    // The whole row, not just its label, takes the tool tip, focus and menu.
    attachCommandContextMenu(*widget, command, actions);
    return widget;
}

}  // namespace korvane::command_rows
