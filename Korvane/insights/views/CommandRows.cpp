#include "Korvane/insights/views/CommandRows.h"

#include <QFontDatabase>

#include "Korvane/insights/views/InsightPanel.h"

namespace korvane::command_rows {

ElidedLabel* commandLabel(const QString& command, QWidget* parent) {
    auto* label = new ElidedLabel(command, Qt::ElideMiddle, parent);
    label->setObjectName("command");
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

}  // namespace korvane::command_rows
