#include "Korvane/shell/SyncActivityText.h"

#include <QCoreApplication>

namespace korvane {

QString syncActivityToolTip(const std::optional<int64_t>& totalCount,
                            const std::optional<int64_t>& notUploadedCount, const QLocale& locale) {
    if (!totalCount || !notUploadedCount) {
        return QCoreApplication::translate(
            "SyncIndicator", "Fetching changes",
            "Tooltip on the sync progress indicator while the counts are not known yet");
    }
    return QCoreApplication::translate(
               "SyncIndicator", "Uploaded %1 out of %2 total",
               "Tooltip on the sync progress indicator; %1 is the number of commands "
               "uploaded, %2 the number of commands in history")
        .arg(locale.toString(static_cast<qlonglong>(*totalCount - *notUploadedCount)),
             locale.toString(static_cast<qlonglong>(*totalCount)));
}

}  // namespace korvane
