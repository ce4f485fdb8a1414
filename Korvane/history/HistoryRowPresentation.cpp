#include "Korvane/history/HistoryRowPresentation.h"

#include <QCoreApplication>

#include "Korvane/history/HistoryFormatters.h"
#include "Korvane/shared/TextBeginning.h"
#include "KorvaneKit/insights/CommandOutcome.h"
#include "KorvaneKit/insights/ExitCodes.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {
namespace {

using Run = HistoryRowPresentation::Run;
using TextRole = HistoryRowPresentation::TextRole;

QString tr(const char* text) {
    return QCoreApplication::translate("HistoryRow", text);
}

void append(std::vector<Run>& runs, const std::vector<HighlightedStringPart>& parts,
            TextRole plain) {
    for (const auto& part : parts) {
        // Direction controls written visibly, so that none reorders what the row shows.
        runs.push_back({VisibleText::shown(QString::fromStdString(part.text)),
                        part.highlighted ? TextRole::match : plain});
    }
}

bool isEmpty(const std::vector<HighlightedStringPart>& parts) {
    for (const auto& part : parts) {
        if (!part.text.empty()) {
            return false;
        }
    }
    return true;
}

// The command's parts, of which only the beginning that the row's lines can show: a command of a
// million characters is converted and laid out no further than that.
void appendCommand(std::vector<Run>& runs, const std::vector<HighlightedStringPart>& parts) {
    qsizetype room = HistoryRowPresentation::mostCommandCharacters;
    for (const auto& part : parts) {
        const TextBeginning beginning = TextBeginning::of(part.text, room);
        room -= beginning.text.size();
        runs.push_back({VisibleText::shown(beginning.text),
                        part.highlighted ? TextRole::match : TextRole::normal});
        if (beginning.goesOn) {
            return;
        }
    }
}

// The command as its tooltip shows it: whole, unless it is longer than any screen shows, when
// its beginning ends in "…". A tooltip lays out all its text at once, and a word of a million
// characters would hold the window for minutes.
QString tooltipCommand(const std::string& command) {
    constexpr qsizetype mostCharacters = 4000;
    const TextBeginning beginning = TextBeginning::of(command, mostCharacters);
    const QString shown = VisibleText::shown(beginning.text);
    return beginning.goesOn ? shown + QChar(0x2026) : shown;
}

}  // namespace

HistoryRowPresentation HistoryRowPresentation::make(const HistoryItem& item, bool compact,
                                                    std::string_view home) {
    HistoryRowPresentation row;
    row.compact = compact;
    row.hasTimestamp = item.timestamp().has_value();
    if (item.timestamp()) {
        row.date = compact ? QString() : history_format::date(*item.timestamp());
        row.time = history_format::time(*item.timestamp());
    } else {
        // Written "?\?" so that no compiler takes "??-" for a trigraph.
        row.date = compact ? QString() : QStringLiteral("?\?\?\?-?\?-?\?");
        row.time = QStringLiteral("?\?:?\?:?\?");
    }
    appendCommand(row.command, item.cmdHighlighted());
    const QString pwd = VisibleText::shown(QString::fromStdString(item.pwdCleaned()));
    //: Tooltip of a command in the History list: the command, then its working directory
    row.commandTooltip =
        tr("%1\n\nWorking directory: %2").arg(tooltipCommand(item.cmdCleaned()), pwd);
    if (compact) {
        return row;
    }

    row.number = QString::number(item.histId());
    //: Tooltip of a command's number in the History list
    row.numberTooltip = tr("Command #%1 in terminal session").arg(row.number);
    const auto user = item.lognameHighlighted();
    const auto host = item.hostnameHighlighted();
    const bool hasUser = !isEmpty(user);
    const bool hasHost = !isEmpty(host);
    if (hasUser || hasHost) {
        append(row.userHost, user, TextRole::user);
        if (hasUser && hasHost) {
            row.userHost.push_back({QStringLiteral("@"), TextRole::normal});
        }
        append(row.userHost, host, TextRole::host);
        row.userHost.push_back({QStringLiteral(":"), TextRole::normal});
    }
    auto parts = item.pwdHighlighted();
    // Only a first part that holds the whole home path is abbreviated: a match that splits
    // the home folder leaves the directory as it is.
    if (!parts.empty()) {
        parts.front().text = abbreviatingUserHome(parts.front().text, home);
    }
    append(row.directory, parts, TextRole::normal);
    //: Tooltip of the secondary line of a History row
    row.secondaryTooltip = tr("Working directory: %1").arg(pwd);

    if (const auto code = item.exitCode()) {
        row.exitCode = QString::number(*code);
        row.exitCodeStyle = korvane::exitCodeStyle(*code);
        row.exitCodeTooltip = exitCodeHelp(*code);
    } else {
        row.exitCode = QStringLiteral(" ");
    }
    if (const auto elapsed = item.elapsed()) {
        row.duration = history_format::duration(*elapsed);
        //: Tooltip of a run's duration in the History list
        row.durationTooltip = tr("Elapsed: %1").arg(row.duration);
    } else {
        row.duration = QStringLiteral(" ");
    }
    return row;
}

QString HistoryRowPresentation::timeTooltip(const HistoryItem& item, Date now) {
    if (item.timestamp()) {
        if (auto text = history_format::relative(*item.timestamp(), now)) {
            return *text;
        }
    }
    //: Tooltip of the time of a run whose time is unknown
    return tr("? ago");
}

QString HistoryRowPresentation::text(const std::vector<Run>& runs) {
    QString joined;
    for (const auto& run : runs) {
        joined += run.text;
    }
    return joined;
}

HistoryRowPresentation::Style exitCodeStyle(int64_t exitCode) {
    switch (CommandOutcome(std::optional<int64_t>(exitCode))) {
        case CommandOutcome::succeeded:
            return HistoryRowPresentation::Style::success;
        case CommandOutcome::failed:
            return HistoryRowPresentation::Style::failure;
        case CommandOutcome::interrupted:
        case CommandOutcome::unknown:
            break;
    }
    return HistoryRowPresentation::Style::tertiary;
}

QString exitCodeHelp(int64_t exitCode) {
    if (const auto meaning = ExitCodes::meaning(exitCode)) {
        //: Tooltip of an exit code with its meaning
        return tr("Exit code: %1 (%2)")
            .arg(QString::number(exitCode), QString::fromStdString(*meaning));
    }
    //: Tooltip of an exit code without a known meaning
    return tr("Exit code: %1").arg(QString::number(exitCode));
}

}  // namespace korvane
