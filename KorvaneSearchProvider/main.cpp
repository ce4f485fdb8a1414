// korvane-search-provider: answers the desktop's search and automation tools on the session
// bus with the newest matching commands of the history, started by D-Bus activation and ended
// after a while without calls, so that the desktop never waits on the application's window.

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMetaType>

#include "KorvaneKit/platform/ContainerFolders.h"
#include "KorvaneSearchProvider/SearchIntent.h"
#include "KorvaneSearchProvider/SearchProvider.h"

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "Error: %s\n", qPrintable(message));
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvane-search-provider"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches the Korvane history for the desktop's search (D-Bus)."));
    parser.addHelpOption();
    const QCommandLineOption idleOption(
        QStringLiteral("idle-timeout"),
        QStringLiteral("End after <seconds> without a call (default 60)."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    parser.addOption(idleOption);
    parser.process(application);
    bool valid = false;
    const int idleSeconds = parser.value(idleOption).toInt(&valid);
    if (!valid || idleSeconds < 1) {
        std::fprintf(stderr, "Error: --idle-timeout needs a whole number of seconds, at least 1\n");
        return 64;
    }

    korvane::prepareContainerFolders();

    qDBusRegisterMetaType<QList<QVariantMap>>();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return fail(QStringLiteral("cannot connect to the session bus: ") +
                    bus.lastError().message());
    }
    korvane::SearchProvider provider(korvane::SearchIntent::processWide(),
                                     std::chrono::seconds(idleSeconds));
    QObject::connect(&provider, &korvane::SearchProvider::idle, &application, [&bus] {
        // Give up the name first: a call that comes now starts a new provider instead of
        // reaching one that is ending.
        bus.unregisterService(QString::fromLatin1(korvane::SearchProvider::serviceName));
        QCoreApplication::quit();
    });
    if (!bus.registerObject(QString::fromLatin1(korvane::SearchProvider::objectPath), &provider,
                            QDBusConnection::ExportAdaptors)) {
        return fail(QStringLiteral("cannot register the search object: ") +
                    bus.lastError().message());
    }
    if (!bus.registerService(QString::fromLatin1(korvane::SearchProvider::serviceName))) {
        return fail(QStringLiteral("cannot own the bus name ") +
                    QString::fromLatin1(korvane::SearchProvider::serviceName) +
                    QStringLiteral(" (is another provider running?): ") +
                    bus.lastError().message());
    }
    return QCoreApplication::exec();
}
