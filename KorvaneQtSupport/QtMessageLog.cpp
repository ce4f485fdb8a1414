#include "KorvaneQtSupport/QtMessageLog.h"

#include <errno.h>

#include <QString>
#include <QtGlobal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

// The platform plugin's last warning ("could not connect to display"): Qt's fatal message
// that follows names no cause of its own.
std::mutex platformWarningMutex;
std::string lastPlatformWarning;

void notePlatformWarning(const QMessageLogContext& context, const QString& message) {
    if (context.category == nullptr || !std::string_view(context.category).starts_with("qt.qpa")) {
        return;
    }
    const std::lock_guard lock(platformWarningMutex);
    lastPlatformWarning = message.toStdString();
}

// A program that cannot go on says why where its user sees it and ends with status 1: an abort
// would only leave a core dump and status 134 to someone who started it from a desktop or a
// script.
[[noreturn]] void endWithFatalMessage(const QString& message) {
    std::string platform;
    {
        const std::lock_guard lock(platformWarningMutex);
        platform = lastPlatformWarning;
    }
    if (!platform.empty()) {
        std::cerr << program_invocation_short_name << ": " << platform << "\n";
    }
    std::cerr << program_invocation_short_name << ": " << message.toStdString() << std::endl;
    std::_Exit(1);
}

void logQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt's messages are the toolkit's, not the program's: they go under Qt's own subsystem,
    // so that an export shows them only with the system logs.
    const Logger log("org.qt-project", context.category != nullptr ? context.category : "default");
    // Diagnostics of the toolkit (plugins, fonts, misused calls), kept readable in the log.
    const LogValue text = Public(message.toStdString());
    switch (type) {
        case QtDebugMsg:
            log.debug("{}", text);
            break;
        case QtInfoMsg:
            log.info("{}", text);
            break;
        case QtWarningMsg:
            notePlatformWarning(context, message);
            log.notice("{}", text);
            break;
        case QtCriticalMsg:
            log.error("{}", text);
            break;
        case QtFatalMsg:
            log.fault("{}", text);
            endWithFatalMessage(message);
    }
}

}  // namespace

void routeQtMessagesToLog() {
    qInstallMessageHandler(logQtMessage);
}

}  // namespace korvane
