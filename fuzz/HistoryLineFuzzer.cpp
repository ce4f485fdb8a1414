// One history listing entry of one shell (KORVANE_FUZZ_FORMAT) through matching and every
// conversion, as `insert` and `import` read it.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "KorvaneKit/support/Utf8.h"
#include "fuzz/FuzzSupport.h"
#include "kovo/HistoryLineFormats.h"

using namespace korvane::fuzzing;

namespace {

constexpr kovo::HistoryLineFormat format = kovo::HistoryLineFormat::KORVANE_FUZZ_FORMAT;

bool contains(std::string_view outer, std::string_view inner) {
    return inner.empty() || (inner.data() >= outer.data() &&
                             inner.data() + inner.size() <= outer.data() + outer.size());
}

// The conversion agrees with the standard library's on every text of an optional sign and
// ASCII digits, and accepts nothing else.
void checkDecimal(std::string_view text) {
    const std::optional<int64_t> value = kovo::decimalInt64(text);
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        if (!digits.empty() && digits.front() == '-') {
            require(!value);
            return;
        }
    }
    int64_t expected = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    const bool whole = error == std::errc() && end == digits.data() + digits.size();
    require(value.has_value() == whole);
    if (whole) {
        require(*value == expected);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = bytesAsText(data, size);
    checkDecimal(bytes);
    (void)kovo::zshDuration(bytes);

    const std::string entry = korvane::repairingUtf8(bytes);
    static kovo::HistoryLineMatcher matcher(format);
    if (const auto groups = matcher.match(entry)) {
        require(contains(entry, groups->timestamp) && contains(entry, groups->command));
        require(groups->histId.has_value() == (format != kovo::HistoryLineFormat::fish));
        require(groups->duration.has_value() == (format == kovo::HistoryLineFormat::zsh));
        require(!groups->histId || contains(entry, *groups->histId));
        require(!groups->duration || contains(entry, *groups->duration));
        // The command group is greedy and its dot takes line feeds: it runs to the end.
        require(groups->command.data() + groups->command.size() == entry.data() + entry.size());
    }

    const auto read = kovo::readHistoryLine(matcher, entry);
    if (const auto* line = std::get_if<kovo::HistoryLine>(&read)) {
        require(line->histId.has_value() == (format != kovo::HistoryLineFormat::fish));
        require(line->command.size() <= entry.size());
        require(korvane::repairingUtf8(line->command) == line->command);
    } else {
        const auto& failure = std::get<kovo::HistoryLineFailure>(read);
        require(!failure.insertMessage().empty() && failure.importMessage(entry).back() == '\n');
    }
    return 0;
}
