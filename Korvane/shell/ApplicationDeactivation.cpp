#include "Korvane/shell/ApplicationDeactivation.h"

#include <utility>

namespace korvane {

ApplicationDeactivation::ApplicationDeactivation(std::function<void()> save,
                                                 std::function<void()> reloadWidget,
                                                 QObject* parent)
    : QObject(parent), save_(std::move(save)), reloadWidget_(std::move(reloadWidget)) {}

void ApplicationDeactivation::stateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) {
        return;
    }
    // The store logs a failed save itself and keeps the changes for the next one.
    save_();
    reloadWidget_();
}

}  // namespace korvane
