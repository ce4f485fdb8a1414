#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <optional>

namespace korvane {

// A pane that has nothing to show: its title, centred between stretches, under an optional
// icon and over an optional description. Both texts are plain and wrap.
struct UnavailableView {
    QWidget* widget;
    QLabel* title;
    // Null when made without a description.
    QLabel* description;
};

// `iconName`: a theme icon shown at 48 pixels, none when empty. `description`: none leaves
// its label out; an empty text keeps the label for a text set later.
UnavailableView unavailableView(const QString& iconName, const QString& title,
                                const std::optional<QString>& description, QWidget* parent);

// A label of such a pane: plain text, centred and wrapping.
QLabel* wrappedLabel(const QString& text, QWidget* parent);

// The title face of such a pane: the label's font, bold and 1.3 times as large.
void setUnavailableTitleFont(QLabel& label);

}  // namespace korvane
