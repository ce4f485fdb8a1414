#include "Korvane/shared/LeftToRightText.h"

#include <utility>

namespace korvane {
namespace {

constexpr QChar leftToRightIsolate(0x2066);
constexpr QChar rightToLeftIsolate(0x2067);
constexpr QChar popDirectionalIsolate(0x2069);

// The code point at `index` and its length in UTF-16 units.
std::pair<char32_t, int> codePoint(const QString& text, int index) {
    const QChar first = text[index];
    if (first.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        return {QChar::surrogateToUcs4(first, text[index + 1]), 2};
    }
    return {first.unicode(), 1};
}

bool isRightToLeft(char32_t character) {
    const auto direction = QChar::direction(character);
    return direction == QChar::DirR || direction == QChar::DirAL;
}

// Characters that keep a right-to-left run going: its letters, their marks and the digits
// written with them.
bool continuesRun(char32_t character) {
    const auto direction = QChar::direction(character);
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirNSM ||
           direction == QChar::DirAN || direction == QChar::DirBN;
}

// The right-to-left runs of `text` as [start, end) in UTF-16 units: from a right-to-left
// letter to the last one that follows it with only run characters and spaces between.
std::vector<std::pair<int, int>> runs(const QString& text) {
    std::vector<std::pair<int, int>> found;
    int index = 0;
    while (index < text.size()) {
        const auto [character, length] = codePoint(text, index);
        if (!isRightToLeft(character)) {
            index += length;
            continue;
        }
        const int start = index;
        int end = index + length;
        int cursor = end;
        while (cursor < text.size()) {
            const auto [next, size] = codePoint(text, cursor);
            if (continuesRun(next)) {
                cursor += size;
                end = cursor;
            } else if (next == U' ') {
                cursor += size;
            } else {
                break;
            }
        }
        found.emplace_back(start, end);
        index = end;
    }
    return found;
}

// The isolates to add, each before the character at its position, in order: every line that
// holds a right-to-left run in a left-to-right isolate (a line is a paragraph of its own to
// the layout), each run in a right-to-left one.
std::vector<std::pair<int, QChar>> insertions(const QString& text) {
    std::vector<std::pair<int, QChar>> added;
    const auto found = runs(text);
    auto run = found.begin();
    int lineStart = 0;
    while (run != found.end()) {
        int lineEnd = static_cast<int>(text.indexOf(QLatin1Char('\n'), lineStart));
        if (lineEnd < 0) {
            lineEnd = static_cast<int>(text.size());
        }
        if (run->first < lineEnd) {
            added.emplace_back(lineStart, leftToRightIsolate);
            for (; run != found.end() && run->first < lineEnd; ++run) {
                added.emplace_back(run->first, rightToLeftIsolate);
                added.emplace_back(run->second, popDirectionalIsolate);
            }
            added.emplace_back(lineEnd, popDirectionalIsolate);
        }
        lineStart = lineEnd + 1;
    }
    return added;
}

}  // namespace

QString LeftToRightText::isolated(const QString& text) {
    const auto added = insertions(text);
    if (added.empty()) {
        return text;
    }
    QString result;
    result.reserve(text.size() + static_cast<int>(added.size()));
    int copied = 0;
    for (const auto& [position, mark] : added) {
        result += QStringView(text).mid(copied, position - copied);
        result += mark;
        copied = position;
    }
    result += QStringView(text).mid(copied);
    return result;
}

ShownText LeftToRightText::shown(const QString& text) {
    ShownText::Builder builder(text);
    for (const auto& [position, mark] : insertions(text)) {
        builder.keep(position - builder.storedPosition());
        builder.add(QStringView(&mark, 1));
    }
    return std::move(builder).finish();
}

ShownText LeftToRightText::shownCommand(const QString& stored) {
    const ShownText written = ShownText::writtenControls(stored);
    const ShownText lines = written.then(ShownText::documentLineEnds(written.text()));
    return lines.then(shown(lines.text()));
}

std::vector<int> LeftToRightText::positions(const QString& text) {
    const auto added = insertions(text);
    std::vector<int> result(static_cast<size_t>(text.size()) + 1);
    size_t passed = 0;
    for (int index = 0; index <= text.size(); ++index) {
        while (passed < added.size() && added[passed].first <= index) {
            ++passed;
        }
        result[static_cast<size_t>(index)] = index + static_cast<int>(passed);
    }
    return result;
}

}  // namespace korvane
