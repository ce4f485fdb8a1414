#include "Korvane/support/QtMessageLog.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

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
            log.notice("{}", text);
            break;
        case QtCriticalMsg:
            log.error("{}", text);
            break;
        case QtFatalMsg:
            log.fault("{}", text);
            std::abort();
    }
}

}  // namespace

void routeQtMessagesToLog() {
    qInstallMessageHandler(logQtMessage);
}

}  // namespace korvane
