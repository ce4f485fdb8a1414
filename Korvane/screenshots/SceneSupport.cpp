/*
 * Lays a message box as a plain child widget into a margin-free page, so it fills the scene's size
 * instead of opening as its own window.
 */
#include "Korvane/screenshots/SceneSupport.h"

#include <QVBoxLayout>

namespace korvane::screenshots {

std::unique_ptr<QWidget> dialogPage(std::unique_ptr<QMessageBox> box) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(0, 0, 0, 0);
    box->setWindowFlags(Qt::Widget);
    box->setWindowModality(Qt::NonModal);
    layout->addWidget(box.release());
    return page;
}

}  // namespace korvane::screenshots
