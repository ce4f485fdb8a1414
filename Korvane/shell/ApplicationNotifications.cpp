/*
 * Hands out a single function-local static object, built on the first call and shared by every
 * caller.
 */
#include "Korvane/shell/ApplicationNotifications.h"

namespace korvane {

ApplicationNotifications& ApplicationNotifications::instance() {
    static ApplicationNotifications notifications;
    return notifications;
}

}  // namespace korvane
