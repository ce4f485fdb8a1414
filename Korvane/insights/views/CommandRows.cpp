#include "Korvane/insights/views/CommandRows.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Korvane/insights/views/CommandContextMenu.h"
#include "Korvane/insights/views/InsightPanel.h"
#include "Korvane/insights/views/MeterBar.h"

namespace korvane::command_rows {

ElidedLabel* commandLabel(const QString& command, QWidget* parent) {
    auto* label = new ElidedLabel(command, Qt::ElideMiddle, parent);
    label->setObjectName("command");
    label->setLeftToRightText(true);
    label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
    auto* figures = new QVBoxLayout;
    figures->setSpacing(1);
    addFigures(*figures, *widget);
    layout->addLayout(figures);
    attachCommandContextMenu(*widget, command, actions);
    return widget;
}

}  // namespace korvane::command_rows
