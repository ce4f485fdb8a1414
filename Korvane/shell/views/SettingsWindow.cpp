#include "Korvane/shell/views/SettingsWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(tr("Settings"));
    setFixedSize(fixedSize);
    auto* placeholder = new QLabel(tr("Settings"), this);
    placeholder->setTextFormat(Qt::PlainText);
    placeholder->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(placeholder);
}

}  // namespace korvane
