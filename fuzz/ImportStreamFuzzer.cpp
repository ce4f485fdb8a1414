// A whole listing as `import` reads it: decoding, the split into entries, each entry read and
// turned into the record and identifier that the import would store. The first byte chooses
// the shell (0 zsh, 1 bash, 2 fish, modulo 3); the rest is standard input (for zsh, the listing
// perhaps followed by its exact commands).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/support/Utf8.h"
#include "fuzz/FuzzSupport.h"
#include "kovo/HistoryEntries.h"
#include "kovo/HistoryLineFormats.h"
#include "kovo/ImportRowID.h"
#include "kovo/ListedEntries.h"
#include "kovo/ZshExactCommands.h"

using namespace korvane::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const kovo::HistoryLineFormat formats[] = {
        kovo::HistoryLineFormat::zsh, kovo::HistoryLineFormat::bash, kovo::HistoryLineFormat::fish};
    const kovo::HistoryLineFormat format = formats[data[0] % 3];
    const std::string text = korvane::repairingUtf8(bytesAsText(data + 1, size - 1));

    static kovo::HistoryLineMatcher matchers[] = {kovo::HistoryLineMatcher(formats[0]),
                                                  kovo::HistoryLineMatcher(formats[1]),
                                                  kovo::HistoryLineMatcher(formats[2])};
    kovo::HistoryLineMatcher& matcher = matchers[data[0] % 3];

    std::string_view listing = text;
    kovo::ZshExactCommands exactCommands;
    if (format == kovo::HistoryLineFormat::zsh) {
        try {
            const kovo::ZshListing split = kovo::splitZshListing(text);
            // The listing is the whole text, or what comes before the first NUL up to a line
            // feed.
            require(split.listing.data() == text.data());
            require(split.listing.size() == text.size() ||
                    (split.listing.find('\0') == std::string_view::npos &&
                     (split.listing.empty() || split.listing.back() == '\n')));
            require(split.exactCommands.empty() || split.listing.size() < text.size());
            for (const auto& [number, command] : split.exactCommands.byNumber()) {
                require(command.data() >= text.data() + split.listing.size() &&
                        command.data() + command.size() < text.data() + text.size() &&
                        command.find('\0') == std::string_view::npos);
            }
            listing = split.listing;
            exactCommands = split.exactCommands;
        } catch (const kovo::UnreadableExactCommands&) {
            require(text.find('\0') != std::string::npos);
            return 0;
        }
    }
    const std::vector<std::string_view> entries = kovo::splitHistoryEntries(listing, format);
    // The entries kept as read give back each entry as reading it again does.
    const kovo::ListedEntries listed(listing, format);
    require(listed.size() == entries.size());
    auto cursor = listed.cursor();
    kovo::ListedEntry kept;
    size_t covered = 0;
    int64_t rowIndex = 0;
    for (const std::string_view entry : entries) {
        require(entry.data() >= text.data() + covered &&
                entry.data() + entry.size() <= text.data() + text.size());
        covered = static_cast<size_t>(entry.data() + entry.size() - text.data());
        const bool nulSeparated =
            format == kovo::HistoryLineFormat::fish && text.find('\0') != std::string::npos;
        require(!nulSeparated || (!entry.empty() && entry.find('\0') == std::string_view::npos));
        if (format == kovo::HistoryLineFormat::bash) {
            // bash lists a command of several lines as it is: an entry is whole lines.
            require(entry.data() == text.data() || entry.data()[-1] == '\n');
        } else if (!nulSeparated) {
            // A line ends at every line feed, and at a CR LF pair before its CR.
            require(entry.find('\n') == std::string_view::npos);
            require(entry.data() + entry.size() == text.data() + text.size() ||
                    entry.data()[entry.size()] == '\n' ||
                    (entry.data()[entry.size()] == '\r' && entry.data()[entry.size() + 1] == '\n'));
        }

        auto read = kovo::readHistoryLine(matcher, entry);
        auto* line = std::get_if<kovo::HistoryLine>(&read);
        require(cursor.next(kept) && kept.text.data() == entry.data() &&
                kept.text.size() == entry.size());
        if (line == nullptr) {
            const auto& failure = std::get<kovo::HistoryLineFailure>(read);
            require(kept.failure && kept.failure->kind == failure.kind &&
                    kept.failure->groupText == failure.groupText);
            continue;
        }
        require(!kept.failure && kept.line.histId == line->histId &&
                kept.line.startSeconds == line->startSeconds &&
                kept.line.duration == line->duration &&
                kovo::listedCommandText(format, kept.line.command) == line->command);
        if (const auto exact = exactCommands.find(line->histId.value_or(0));
            line->histId && exact) {
            line->command = *exact;
        }
        const bool fish = format == kovo::HistoryLineFormat::fish;
        const int64_t index = fish ? rowIndex++ : line->histId.value_or(0);
        const korvane::Date start =
            korvane::dateFromSecondsSince1970(static_cast<double>(line->startSeconds));
        const std::string id = kovo::importRowID(start, index, "host");
        require(!id.empty());
        const korvane::HistoryItem item(id, fish ? 0 : line->histId.value_or(0),
                                        std::move(line->command), start, "", "", "user", "host",
                                        std::nullopt, "", line->duration, "zsh");
        require(item.cmdCleaned().size() <= item.cmd().size());
    }
    require(!cursor.next(kept));
    return 0;
}
