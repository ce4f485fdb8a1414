#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace korvane::wizard {

// The application's icon at 128 × 128, as the wizard's pages show it above their content;
// decoration only, so it has no accessible name.
QLabel* applicationIcon(QWidget* parent);

// A centred plain-text label of `text` in the system font of `pixelSize` and `weight`,
// drawn in the secondary text colour when `secondary` is set.
QLabel* centredText(const QString& text, int pixelSize, QFont::Weight weight, bool secondary,
                    QWidget* parent);

}  // namespace korvane::wizard
