/*
 * Encodes each entry of a listing, in the constructor, as a kind byte and varints, and decodes
 * them through a Cursor that reads the bytes in the same order. Each entry's place is the gap
 * after the one before, and its command or failing group is an offset within the entry. History
 * numbers and start times are zig-zag differences from the last value written, so the constructor
 * and each cursor keep the same running values from zero, and a cursor can only read forward from
 * the first entry.
 */
#include "kovo/ListedEntries.h"

#include <variant>

#include "kovo/HistoryEntries.h"

namespace kovo {
namespace {

// The low two bits say how the entry was read; each higher bit marks a field that is present or a
// value left out because it is implied.
enum : unsigned char {
    readKind = 0,
    noMatchKind = 1,
    histIdKind = 2,
    timestampKind = 3,
    kindMask = 3,
    hasHistId = 4,
    hasDuration = 8,
    // Most entries follow the one before after a single line feed or NUL, and most commands
    // end their entry: neither is then written.
    afterOneByte = 16,
    commandToTheEnd = 32,
};

// Seven bits a byte, lowest first, the high bit set on every byte but the last: 300 becomes 0xAC
// 0x02.
void putVarint(std::vector<unsigned char>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<unsigned char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

// Reverses putVarint from `at` and leaves `at` after the last byte, so the reads must follow the
// writes exactly.
uint64_t getVarint(const std::vector<unsigned char>& in, size_t& at) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = in[at++];
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

// A difference of two 64-bit numbers, taken modulo 2^64, small either way: zig-zag encoded.
void putDifference(std::vector<unsigned char>& out, int64_t value, int64_t before) {
    // Unsigned subtraction keeps a wrap-around defined; zig-zag then maps -1 to 1, 1 to 2 and -2
    // to 3, so a small step back also fits one byte.
    const auto difference =
        static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(before));
    putVarint(out,
              (static_cast<uint64_t>(difference) << 1) ^ static_cast<uint64_t>(difference >> 63));
}

int64_t getDifference(const std::vector<unsigned char>& in, size_t& at, int64_t before) {
    const uint64_t zigzag = getVarint(in, at);
    // Undoes the zig-zag: an odd value is negative, so zigzag 1 gives all ones, that is -1, added
    // to `before` modulo 2^64.
    const uint64_t difference = (zigzag >> 1) ^ (0 - (zigzag & 1));
    return static_cast<int64_t>(static_cast<uint64_t>(before) + difference);
}

size_t offsetIn(std::string_view entry, std::string_view part) {
    return static_cast<size_t>(part.data() - entry.data());
}

}  // namespace

ListedEntries::ListedEntries(std::string_view listing, HistoryLineFormat format)
    : listing_(listing) {
    // Room for a few bytes an entry, taken up only as it is written: growing would hold the
    // old bytes and their copy at once.
    encoded_.reserve(listing.size() / 2 + 16);
    HistoryLineMatcher matcher(format);
    HistoryEntrySplitter splitter(listing, format);
    size_t textEnd = 0;
    int64_t histId = 0;
    int64_t start = 0;
    while (const std::optional<std::string_view> entry = splitter.next()) {
        const size_t offset = offsetIn(listing, *entry);
        // The first entry's gap is its offset from the listing's start; later gaps count separator
        // bytes, so entries must come in order without overlapping, as the difference is unsigned.
        const size_t gap = offset - textEnd;
        textEnd = offset + entry->size();
        ++count_;
        const auto read = readListedLine(matcher, *entry);
        const auto* failure = std::get_if<ListedLineFailure>(&read);
        const auto* line = std::get_if<ListedLine>(&read);
        unsigned char kind = gap == 1 ? afterOneByte : 0;
        if (failure != nullptr) {
            switch (failure->kind) {
                case HistoryLineFailure::Kind::noMatch:
                    kind |= noMatchKind;
                    break;
                case HistoryLineFailure::Kind::histId:
                    kind |= histIdKind;
                    break;
                case HistoryLineFailure::Kind::timestamp:
                    kind |= timestampKind;
                    break;
            }
        } else {
            kind |= readKind | (line->histId ? hasHistId : 0) | (line->duration ? hasDuration : 0);
            // Set when the command runs to the entry's last byte; its length is then left out and
            // recomputed from the entry's size.
            if (offsetIn(*entry, line->command) + line->command.size() == entry->size()) {
                kind |= commandToTheEnd;
            }
        }
        encoded_.push_back(kind);
        if (gap != 1) {
            putVarint(encoded_, gap);
        }
        putVarint(encoded_, entry->size());
        if (failure != nullptr) {
            if (failure->kind != HistoryLineFailure::Kind::noMatch) {
                // Only histId and timestamp failures name a group; a no-match writes nothing more,
                // and no failure moves the running number or start.
                putVarint(encoded_, offsetIn(*entry, failure->groupText));
                putVarint(encoded_, failure->groupText.size());
            }
            continue;
        }
        putVarint(encoded_, offsetIn(*entry, line->command));
        if ((kind & commandToTheEnd) == 0) {
            putVarint(encoded_, line->command.size());
        }
        if (line->histId) {
            // Entries without a number leave the running number alone, as the cursor's histId_
            // does, so both sides diff against the same value.
            putDifference(encoded_, *line->histId, histId);
            histId = *line->histId;
        }
        putDifference(encoded_, line->startSeconds, start);
        start = line->startSeconds;
        if (line->duration) {
            putDifference(encoded_, *line->duration, 0);
        }
    }
}

bool ListedEntries::Cursor::next(ListedEntry& entry) {
    const std::vector<unsigned char>& in = entries_.encoded_;
    if (at_ == in.size()) {
        return false;
    }
    const unsigned char kind = in[at_++];
    // Fields come back in the order the constructor wrote them; a flagged entry starts one byte
    // after the one before.
    const size_t offset = textEnd_ + ((kind & afterOneByte) != 0 ? 1 : getVarint(in, at_));
    const size_t size = getVarint(in, at_);
    textEnd_ = offset + size;
    // Cleared first so that a failure leaves `line` empty and nothing of the previous entry
    // remains.
    entry = ListedEntry{};
    entry.text = entries_.listing_.substr(offset, size);
    switch (kind & kindMask) {
        case noMatchKind:
            entry.failure = ListedLineFailure{HistoryLineFailure::Kind::noMatch, {}};
            return true;
        case histIdKind:
        case timestampKind: {
            const size_t groupOffset = getVarint(in, at_);
            const size_t groupSize = getVarint(in, at_);
            entry.failure = ListedLineFailure{(kind & kindMask) == histIdKind
                                                  ? HistoryLineFailure::Kind::histId
                                                  : HistoryLineFailure::Kind::timestamp,
                                              entry.text.substr(groupOffset, groupSize)};
            return true;
        }
        default:
            break;
    }
    const size_t commandOffset = getVarint(in, at_);
    const size_t commandSize =
        (kind & commandToTheEnd) != 0 ? size - commandOffset : getVarint(in, at_);
    entry.line.command = entry.text.substr(commandOffset, commandSize);
    if ((kind & hasHistId) != 0) {
        // The running values change only where the constructor changed them, so they match its
        // values at this entry.
        histId_ = getDifference(in, at_, histId_);
        entry.line.histId = histId_;
    }
    start_ = getDifference(in, at_, start_);
    entry.line.startSeconds = start_;
    if ((kind & hasDuration) != 0) {
        entry.line.duration = getDifference(in, at_, 0);
    }
    return true;
}

}  // namespace kovo
