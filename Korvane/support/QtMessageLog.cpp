#include "Korvane/support/QtMessageLog.h"

#include <QString>
#include <QtGlobal>
#include <cstdlib>

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

void logQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    static const Logger log(Logger::korvaneSubsystem(), "Qt");
    // Qt's messages are diagnostics of the toolkit (plugins, fonts, misused calls), kept
    // readable in the log.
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
