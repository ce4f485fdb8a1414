/*
 * Lists the screenshot scenes and renders one. Each scene builds its widget from the shared
 * context; render fixes it to the scene's size, shows it, clears the keyboard focus, runs the
 * scene's optional act and grabs the result. The source-code block scenes are defined here and the
 * history scenes are appended after them.
 */
#include "Korvane/screenshots/Scenes.h"

#include <QApplication>
#include <QVBoxLayout>

#include "Korvane/screenshots/HistoryScenes.h"
#include "Korvane/shared/views/SourceCodeTextView.h"

namespace korvane::screenshots {

namespace {

// A code block on a window background, as a page shows it.
std::unique_ptr<QWidget> codeBlockPage(const QString& text, const std::optional<QString>& empty,
                                       SceneContext& context) {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new SourceCodeTextView(text, empty, context.clock));
    // The stretch keeps the code block at its own height at the top instead of filling the page.
    layout->addStretch(1);
    return page;
}

void pressCopy(QWidget& page, SceneContext&) {
    page.findChild<SourceCodeTextView*>()->copyButton()->click();
}

}  // namespace

const std::vector<Scene>& scenes() {
    // Built once, on the first call; every later call returns the same list.
    static const std::vector<Scene> all = [] {
        std::vector<Scene> list = {
            {"source-code-block",
             QSize(560, 120),
             [](SceneContext& context) {
                 return codeBlockPage("git log --oneline --graph --decorate --all -- src/", {},
                                      context);
             },
             {}},
            {"source-code-block-empty",
             QSize(560, 120),
             [](SceneContext& context) {
                 return codeBlockPage({}, QObject::tr("[command is empty]"), context);
             },
             {}},
            {"source-code-block-copied", QSize(560, 120),
             [](SceneContext& context) {
                 return codeBlockPage("echo '<img src=x onerror=alert(1)>'", {}, context);
             },
             pressCopy},
        };
        for (auto& scene : historyScenes()) {
            list.push_back(std::move(scene));
        }
        return list;
    }();
    return all;
}

QImage render(const Scene& scene, SceneContext& context) {
    std::unique_ptr<QWidget> widget = scene.build(context);
    widget->setFixedSize(scene.size);
    widget->show();
    // Lets the shown widget lay itself out and paint before the focus is cleared.
    QApplication::processEvents();
    // No text caret in the pictures: nothing holds the keyboard focus until a scene acts.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    if (scene.act) {
        scene.act(*widget, context);
        // Delivers the events the act caused before the picture is taken.
        QApplication::processEvents();
    }
    QImage image = widget->grab().toImage();
    // Ratio 1 makes the image's pixel size its logical size, whatever the screen's scale factor.
    image.setDevicePixelRatio(1);
    return image;
}

}  // namespace korvane::screenshots
