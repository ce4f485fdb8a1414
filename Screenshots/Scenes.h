#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Korvane/shell/ApplicationNotebooks.h"
#include "Korvane/support/ServiceThread.h"
#include "Korvane/support/UserDefaults.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane::screenshots {

// What a scene may use: the fixture's clock, the scenes' own user defaults, and the main
// window's services over the fixture database and notebooks.
struct SceneContext {
    ManualClock& clock;
    UserDefaults& defaults;
    ServiceThread& dataService;
    ApplicationNotebooks& notebooks;
};

// A window or page in a given state, rendered at a fixed size.
struct Scene {
    QString name;
    QSize size;
    // Builds the widget; it is shown at `size` before `act` runs.
    std::function<std::unique_ptr<QWidget>(SceneContext&)> build;
    // What the user did before the picture was taken (a click, typed text); may be empty.
    std::function<void(QWidget&, SceneContext&)> act;
};

// Every scene, in the order they are listed and rendered.
const std::vector<Scene>& scenes();

// The scene drawn into an image of exactly its size (pixel ratio 1).
QImage render(const Scene& scene, SceneContext& context);

}  // namespace korvane::screenshots
