#include "KorvaneWidget/WidgetIdentity.h"

#include "KorvaneKit/Configuration.h"

namespace korvane::widget {

const std::string& reloadNotificationName() {
    static const std::string name =
        std::string(configuration::groupContainerIdentifier) + ".widget.reload";
    return name;
}

}  // namespace korvane::widget
