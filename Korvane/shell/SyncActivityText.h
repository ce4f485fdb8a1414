#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <optional>

namespace korvane {

// The tooltip of the sync indicator: how much of the history has been uploaded, with the
// numbers in `locale`, or "Fetching changes" while either count is unknown.
QString syncActivityToolTip(const std::optional<int64_t>& totalCount,
                            const std::optional<int64_t>& notUploadedCount,
                            const QLocale& locale = QLocale());

// The tooltip of "Sync has stopped": the agent's `reason` when it gave one, else that the
// desktop turned the agent off (`agentTurnedOff`) or that the agent does not stay running.
QString syncStoppedToolTip(const QString& reason, bool agentTurnedOff);

}  // namespace korvane
