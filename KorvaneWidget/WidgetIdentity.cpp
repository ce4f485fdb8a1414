/*
 * The name comes from ProcessNotification's widgetReload and is returned by reference.
 */
#include "KorvaneWidget/WidgetIdentity.h"

#include "KorvaneKit/platform/ProcessNotification.h"

namespace korvane::widget {

const std::string& reloadNotificationName() {
    return ProcessNotification::widgetReload();
}

}  // namespace korvane::widget
