#include "Korvane/preferences/LogExportRange.h"

#include <QCoreApplication>

namespace korvane {

QString title(LogExportRange range) {
    switch (range) {
        case LogExportRange::lastTenMinutes:
            //: A choice of the time range of exported logs.
            return QCoreApplication::translate("LogExportRange", "Last 10 Minutes");
        case LogExportRange::lastHour:
            //: A choice of the time range of exported logs.
            return QCoreApplication::translate("LogExportRange", "Last Hour");
        case LogExportRange::lastDay:
            //: A choice of the time range of exported logs.
            return QCoreApplication::translate("LogExportRange", "Last 24 Hours");
    }
    return {};
}

double timeInterval(LogExportRange range) {
    switch (range) {
        case LogExportRange::lastTenMinutes:
            return 600;
        case LogExportRange::lastHour:
            return 3600;
        case LogExportRange::lastDay:
            return 86400;
    }
    return 0;
}

Date exportStart(LogExportRange range, Clock::WallTime now) {
    return Date(now) - std::chrono::duration<double>(timeInterval(range));
}

}  // namespace korvane
