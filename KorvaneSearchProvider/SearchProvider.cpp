/*
 * Answers the desktop search and automation D-Bus calls by running SearchIntent searches. Every
 * public entry point first calls acceptCall(), which lets through only callers running as this
 * process's user and restarts the idle timer. resultSet() keeps the latest results as a map from
 * row identifier to command line. resultMetas() and activateResult() look identifiers up only in
 * that map, so they depend on the search made before them. Failures go back to the caller as D-Bus
 * error replies.
 */
#include "KorvaneSearchProvider/SearchProvider.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/OpenURL.h"
#include "KorvaneKit/platform/URLQuery.h"
#include "KorvaneSearchProvider/SearchIntent.h"

namespace korvane {
namespace {

// The command on one line, as a result row shows it: each line break becomes one blank.
QString singleLine(QString command) {
    // The CR LF pair goes first so that it gives one blank, not two: "a\r\nb" becomes "a b".
    command.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    command.replace(QLatin1Char('\n'), QLatin1Char(' '));
    command.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return command;
}

}  // namespace

SearchProvider::SearchProvider(SearchIntent& intent, std::chrono::milliseconds idleTime)
    : intent_(intent) {
    // The single-shot timer calls idle() once the interval passes without an accepted call,
    // because acceptCall() restarts it.
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(idleTime);
    connect(&idleTimer_, &QTimer::timeout, this, &SearchProvider::idle);
    idleTimer_.start();
}

bool SearchProvider::acceptCall() {
    // Direct calls that do not come through D-Bus are accepted and do not restart the idle timer.
    if (!calledFromDBus()) {
        return true;
    }
    const QString caller = message().service();
    // The user behind each caller's bus name is asked of the bus once and then cached. A failed
    // lookup is not cached, so the next call asks again.
    auto known = callerUsers_.constFind(caller);
    if (known == callerUsers_.constEnd()) {
        const QDBusReply<uint> user = connection().interface()->serviceUid(caller);
        if (!user.isValid()) {
            sendErrorReply(QDBusError::AccessDenied,
                           QStringLiteral("The caller's user could not be determined."));
            return false;
        }
        known = callerUsers_.insert(caller, user.value());
    }
    if (known.value() != ::getuid()) {
        sendErrorReply(QDBusError::AccessDenied,
                       QStringLiteral("Only the user who runs the search provider may use it."));
        return false;
    }
    idleTimer_.start();
    return true;
}

void SearchProvider::replyWithError(const std::exception& error) {
    sendErrorReply(QDBusError::Failed, QString::fromStdString(error.what()));
}

QStringList SearchProvider::resultSet(const QStringList& terms) {
    std::vector<FoundCommand> found;
    try {
        // The terms are joined with single spaces into one query.
        found = intent_.findCommands(terms.join(QLatin1Char(' ')).toStdString(), resultLimit);
    } catch (const std::exception& error) {
        replyWithError(error);
        return {};
    }
    // Cleared only after a successful search, so a failed search leaves the previous results
    // usable for metas and activation.
    lastResults_.clear();
    QStringList identifiers;
    for (const FoundCommand& command : found) {
        const QString identifier = QString::fromStdString(command.id);
        lastResults_.insert(identifier, command.command);
        identifiers.append(identifier);
    }
    return identifiers;
}

QStringList SearchProvider::initialResultSet(const QStringList& terms) {
    if (!acceptCall()) {
        return {};
    }
    return resultSet(terms);
}

QStringList SearchProvider::subsearchResultSet(const QStringList& terms) {
    if (!acceptCall()) {
        return {};
    }
    return resultSet(terms);
}

QList<QVariantMap> SearchProvider::resultMetas(const QStringList& identifiers) {
    if (!acceptCall()) {
        return {};
    }
    QList<QVariantMap> metas;
    for (const QString& identifier : identifiers) {
        const auto found = lastResults_.constFind(identifier);
        // Identifiers that are not in the last result set are skipped without an error, so the
        // returned list may be shorter than the request.
        if (found == lastResults_.constEnd()) {
            continue;
        }
        const QString command = QString::fromStdString(found.value());
        // The row shows the command on one line, while the clipboard gets it unchanged.
        metas.append(QVariantMap{
            {QStringLiteral("id"), identifier},
            {QStringLiteral("name"), singleLine(command)},
            {QStringLiteral("clipboardText"), command},
        });
    }
    return metas;
}

// Hands the text to Korvane as the search item of a kovo URL. Errors thrown while building or
// opening the URL become a Failed reply; failures reported later reach only the log.
void SearchProvider::openSearchURL(const std::string& text) {
    try {
        // The desktop waits for no answer: a search that Korvane did not take (it cannot open
        // its database, it does not answer) is logged rather than lost without a word.
        openURLReaped(urlWithQueryItems("kovo", {{"search", text}}), [](const std::string& reason) {
            Logger(Logger::korvaneSubsystem(), "SearchProvider")
                .error("the search was not handed to Korvane: {}", Public(reason));
        });
    } catch (const std::exception& error) {
        replyWithError(error);
    }
}

void SearchProvider::activateResult(const QString& identifier) {
    if (!acceptCall()) {
        return;
    }
    const auto found = lastResults_.constFind(identifier);
    if (found == lastResults_.constEnd()) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("No result of the last search has this identifier."));
        return;
    }
    // Opens a search for the command line itself, not for its row identifier.
    openSearchURL(found.value());
}

void SearchProvider::launchSearch(const QStringList& terms) {
    if (!acceptCall()) {
        return;
    }
    openSearchURL(terms.join(QLatin1Char(' ')).toStdString());
}

QStringList SearchProvider::search(const QString& query, qlonglong limit, QString& sentence) {
    if (!acceptCall()) {
        return {};
    }
    std::vector<std::string> commands;
    try {
        commands = intent_.perform(query.toStdString(), limit);
    } catch (const std::exception& error) {
        replyWithError(error);
        return {};
    }
    QStringList texts;
    for (const std::string& command : commands) {
        texts.append(QString::fromStdString(command));
    }
    // The sentence counts the commands actually returned, after the intent has clamped the limit.
    sentence = QString::fromStdString(SearchIntent::sentence(commands.size()));
    return texts;
}

}  // namespace korvane
