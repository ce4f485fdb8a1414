/*
 * Builds an empty-state pane from the top down inside one new widget parented to `parent`: a
 * stretch, an optional icon, the title, an optional description and a closing stretch.
 */
#include "Korvane/shared/views/UnavailableView.h"

#include <QIcon>
#include <QVBoxLayout>

namespace korvane {

UnavailableView unavailableView(const QString& iconName, const QString& title,
                                const std::optional<QString>& description, QWidget* parent) {
    UnavailableView made{new QWidget(parent), nullptr, nullptr};
    auto* layout = new QVBoxLayout(made.widget);
    // This stretch and the closing one share the spare height equally, so the block stays
    // vertically centred however tall the pane is.
    layout->addStretch(1);
    if (!iconName.isEmpty()) {
        auto* icon = new QLabel(made.widget);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(QIcon::fromTheme(iconName).pixmap(48, 48));
        layout->addWidget(icon);
    }
    made.title = wrappedLabel(title, made.widget);
    setUnavailableTitleFont(*made.title);
    layout->addWidget(made.title);
    if (description) {
        made.description = wrappedLabel(*description, made.widget);
        layout->addWidget(made.description);
    }
    layout->addStretch(1);
    return made;
}

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

void setUnavailableTitleFont(QLabel& label) {
    QFont font = label.font();
    font.setBold(true);
    // For example, a 10-point label becomes 13 points.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label.setFont(font);
}

}  // namespace korvane
