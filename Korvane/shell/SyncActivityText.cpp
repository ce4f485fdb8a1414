/*
 * Builds the translated tooltips of the sync indicator: upload progress from two optional counts,
 * and why sync has stopped, checked in order of agent turned off, no reason given, then the
 * agent's own reason.
 */
#include "Korvane/shell/SyncActivityText.h"

#include <QCoreApplication>

namespace korvane {

QString syncActivityToolTip(const std::optional<int64_t>& totalCount,
                            const std::optional<int64_t>& notUploadedCount, const QLocale& locale) {
    // Either count missing falls back to the fetching text, so no subtraction runs on an empty
    // optional.
    if (!totalCount || !notUploadedCount) {
        return QCoreApplication::translate(
            "SyncIndicator", "Fetching changes",
            "Tooltip on the sync progress indicator while the counts are not known yet");
    }
    // The uploaded figure is total minus not uploaded: total 120 with 20 not uploaded shows
    // "Uploaded 100 out of 120 total", both numbers in the locale's format.
    return QCoreApplication::translate(
               "SyncIndicator", "Uploaded %1 out of %2 total",
               "Tooltip on the sync progress indicator; %1 is the number of commands "
               "uploaded, %2 the number of commands in history")
        .arg(locale.toString(static_cast<qlonglong>(*totalCount - *notUploadedCount)),
             locale.toString(static_cast<qlonglong>(*totalCount)));
}

QString syncStoppedToolTip(const QString& reason, bool agentTurnedOff) {
    // Takes precedence over any reason the agent gave.
    if (agentTurnedOff) {
        return QCoreApplication::translate(
            "SyncIndicator",
            "Korvane is not allowed to run in the background (it is turned off in your "
            "desktop's Startup Applications), so it cannot sync.",
            "Tooltip of the notice that sync has stopped, when the desktop turned the background "
            "agent off");
    }
    if (reason.isEmpty()) {
        return QCoreApplication::translate(
            "SyncIndicator",
            "Korvane cannot sync: its background process does not start, or ends at once. The "
            "logs (Export Logs… in the settings) say why.",
            "Tooltip of the notice that sync has stopped, when the background agent gave no "
            "reason");
    }
    // The agent's line may end a sentence of its own.
    QString line = reason.trimmed();
    // The template adds its own period: a reason "disk full.. " is trimmed, then stripped to "disk
    // full", so the sentence ends in only one dot.
    while (line.endsWith(QLatin1Char('.'))) {
        line.chop(1);
    }
    return QCoreApplication::translate(
               "SyncIndicator",
               "Korvane cannot sync: %1. Sync goes on by itself once this is mended.",
               "Tooltip of the notice that sync has stopped; %1 is the background agent's reason, "
               "in English")
        .arg(line);
}

}  // namespace korvane
