/*
 * Builds the service over a LoginItem, each of the three functions capturing its own copy of the
 * item.
 */
#include "Korvane/onboarding/LoginItemService.h"

namespace korvane {

LoginItemService LoginItemService::of(LoginItem item) {
    return {
        [item](bool enabled) { enabled ? item.enable() : item.disable(); },
        [item] { return item.status(); },
        [item] { item.allow(); },
    };
}

}  // namespace korvane
