#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Korvane/shared/TextBeginning.h"
#include "KorvaneKit/storage/HistoryItem.h"

namespace korvane {

// What one History row shows, without the drawing: its texts cut into runs that carry a
// colour role, the style of each text and the tooltips. The view maps the roles to palette
// colours; it also caps the command at 10 lines and elides the directory in the middle.
struct HistoryRowPresentation {
    // The colour of a run inside a text: the text's own style, a search match (red), the
    // user name (green) or the host name (orange).
    enum class TextRole { normal, match, user, host };
    // The colour of a whole text.
    enum class Style { primary, secondary, tertiary, success, failure };

    struct Run {
        QString text;
        TextRole role = TextRole::normal;
        bool operator==(const Run&) const = default;
    };

    // The largest number of command lines a row shows.
    static constexpr int maximumCommandLines = 10;
    // The most characters of a command a row keeps: more than its lines ever show.
    static constexpr qsizetype mostCommandCharacters =
        TextBeginning::charactersFor(maximumCommandLines);

    bool compact = false;
    // The date line (empty in compact mode) over the time line, secondary style; the date is
    // medium weight.
    QString date;
    QString time;
    bool hasTimestamp = false;
    // The command with its matches, primary style: its beginning of mostCommandCharacters at
    // most.
    std::vector<Run> command;
    QString commandTooltip;

    // Normal mode only: the secondary line (tertiary style) of the command's number, the
    // "user@host:" prefix and the working directory with "~" for home, and the trailing
    // column of exit code and duration. An absent exit code or duration is one space.
    QString number;
    QString numberTooltip;
    std::vector<Run> userHost;
    std::vector<Run> directory;
    QString secondaryTooltip;
    QString exitCode;
    Style exitCodeStyle = Style::tertiary;
    QString exitCodeTooltip;
    QString duration;
    QString durationTooltip;

    // The row of `item`; `home` is the user's home folder, which the directory abbreviates.
    static HistoryRowPresentation make(const HistoryItem& item, bool compact,
                                       std::string_view home);
    // The tooltip of the time column at `now`: "5 minutes ago", or "? ago" without a
    // timestamp or a relative text.
    static QString timeTooltip(const HistoryItem& item, Date now);

    // The concatenated text of `runs`.
    static QString text(const std::vector<Run>& runs);
};

// Green for success (0), red for failure, tertiary for interrupted runs (130, 141, 146).
HistoryRowPresentation::Style exitCodeStyle(int64_t exitCode);
// "Exit code: 1 (General error)", or "Exit code: 200" for a code without a meaning.
QString exitCodeHelp(int64_t exitCode);

}  // namespace korvane
