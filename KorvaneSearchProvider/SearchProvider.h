#pragma once

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <chrono>
#include <string>

#include "KorvaneSearchProvider/SearchAdaptors.h"

namespace korvane {

class SearchIntent;

// The object that the desktop's search and automation tools call on the session bus: it runs
// each search through the search intent, keeps the results it returned last for the result
// descriptions and activation, and hands activated results and whole searches to the
// application by opening kovo: URLs. It answers only callers of its own user, answers a failure
// with a D-Bus error carrying the failure's description, and ends the program after `idleTime`
// without an accepted call.
class SearchProvider : public QObject, protected QDBusContext {
    Q_OBJECT

  public:
    static constexpr const char* serviceName = "org.korvane.Korvane.SearchProvider";
    static constexpr const char* objectPath = "/org/korvane/Korvane/SearchProvider";
    // Most results the desktop's search is given per search.
    static constexpr int64_t resultLimit = 10;

    SearchProvider(SearchIntent& intent, std::chrono::milliseconds idleTime);

    // The calls of the two D-Bus interfaces (SearchAdaptors.h).
    QStringList initialResultSet(const QStringList& terms);
    QStringList subsearchResultSet(const QStringList& terms);
    QList<QVariantMap> resultMetas(const QStringList& identifiers);
    void activateResult(const QString& identifier);
    void launchSearch(const QStringList& terms);
    QStringList search(const QString& query, qlonglong limit, QString& sentence);

  signals:
    // No call was accepted for the idle time.
    void idle();

  private:
    // Whether the current call may go on: a call from a process of another user is answered
    // with an access-denied error. An accepted call starts the idle time again.
    bool acceptCall();
    QStringList resultSet(const QStringList& terms);
    void openSearchURL(const std::string& text);
    void replyWithError(const std::exception& error);

    SearchIntent& intent_;
    QTimer idleTimer_;
    // The user of each caller seen; a bus never gives a unique name to a second connection.
    QHash<QString, uint> callerUsers_;
    // The commands of the results returned last, by history row identifier.
    QHash<QString, std::string> lastResults_;
    ShellSearchProviderAdaptor shellAdaptor_{this};
    AutomationSearchAdaptor automationAdaptor_{this};
};

}  // namespace korvane
