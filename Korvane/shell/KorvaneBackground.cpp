/*
 * Builds the background agent's login item from the running program's folder, the desktop's
 * autostart folder and the container's instance file, then switches it on or off. Each call builds
 * a fresh LoginItem, so nothing is kept between calls.
 */
#include "Korvane/shell/KorvaneBackground.h"

#include <QCoreApplication>

#include "KorvaneKit/platform/AutostartEntry.h"
#include "KorvaneKit/platform/Paths.h"

namespace korvane::KorvaneBackground {

std::filesystem::path agentPath() {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
           "korvane-background";
}

LoginItem loginItem() {
    return LoginItem(agentPath(), autostart::autostartDirectory(),
                     agentInstanceFile(paths::containerDirectory()));
}

void setEnabled(bool enabled) {
    const LoginItem item = loginItem();
    if (enabled) {
        item.enable();
    } else {
        item.disable();
    }
}

}  // namespace korvane::KorvaneBackground
