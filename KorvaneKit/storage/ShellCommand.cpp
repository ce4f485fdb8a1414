#include "KorvaneKit/storage/ShellCommand.h"

#include <sqlite3.h>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>
#include <vector>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/support/CodePoints.h"
#include "KorvaneKit/support/Utf8.h"

namespace korvane {
namespace {

bool isAsciiWhiteSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Pure ASCII: every byte is one user-perceived character (CR LF is one character made of two
// white-space bytes, which gives the same words).
std::string_view asciiProgram(std::string_view line) {
    size_t position = 0;
    while (true) {
        while (position < line.size() && isAsciiWhiteSpace(line[position])) {
            ++position;
        }
        size_t end = position;
        while (end < line.size() && !isAsciiWhiteSpace(line[end])) {
            ++end;
        }
        const std::string_view word = line.substr(position, end - position);
        if (word.empty() || word.find('=', 1) == std::string_view::npos) {
            return word;
        }
        position = end;
    }
}

// Boundaries of the user-perceived characters (extended grapheme clusters) of UTF-8 text, as
// byte offsets, first 0 and last the text's size.
std::vector<int32_t> characterBoundaries(std::string_view line) {
    UErrorCode status = U_ZERO_ERROR;
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::vector<int32_t> boundaries;
    UText text = UTEXT_INITIALIZER;
    utext_openUTF8(&text, line.data(), static_cast<int64_t>(line.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        utext_close(&text);
        return boundaries;
    }
    iterator->setText(&text, status);
    for (int32_t boundary = iterator->first(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        boundaries.push_back(boundary);
    }
    utext_close(&text);
    return boundaries;
}

// Non-ASCII text: a character is white space when its first code point has the Unicode
// White_Space property; "=" must be a character of its own.
std::string_view unicodeProgram(std::string_view line) {
    const std::vector<int32_t> bounds = characterBoundaries(line);
    if (bounds.size() < 2) {
        return {};
    }
    const size_t characters = bounds.size() - 1;
    auto isSpace = [&](size_t index) {
        const UChar32 c = decodeCodePoint(line, static_cast<size_t>(bounds[index])).value;
        return c >= 0 && u_isUWhiteSpace(c);
    };
    auto isEquals = [&](size_t index) {
        return bounds[index + 1] - bounds[index] == 1 &&
               line[static_cast<size_t>(bounds[index])] == '=';
    };
    size_t index = 0;
    while (true) {
        while (index < characters && isSpace(index)) {
            ++index;
        }
        const size_t start = index;
        bool assignment = false;
        while (index < characters && !isSpace(index)) {
            if (index > start && isEquals(index)) {
                assignment = true;
            }
            ++index;
        }
        const auto word = line.substr(static_cast<size_t>(bounds[start]),
                                      static_cast<size_t>(bounds[index] - bounds[start]));
        if (word.empty() || !assignment) {
            return word;
        }
    }
}

void programFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 1 || argv[0] == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (text == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    const std::string_view raw(text, static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    const std::string decoded = repairingUtf8UpToNul(ShellCommand::examined(raw));
    const std::string_view word = ShellCommand::program(decoded);
    // A null pointer would make the result NULL; an empty word is the empty text.
    sqlite3_result_text(context, word.empty() ? "" : word.data(), static_cast<int>(word.size()),
                        SQLITE_TRANSIENT);
}

}  // namespace

std::string_view ShellCommand::examined(std::string_view commandLine) {
    if (commandLine.size() <= examinedBytes) {
        return commandLine;
    }
    size_t end = examinedBytes;
    // Back to the start of a character: never a continuation byte (10xxxxxx) first after the
    // cut.
    for (int step = 0; step < 3 && (static_cast<unsigned char>(commandLine[end]) & 0xC0) == 0x80;
         ++step) {
        --end;
    }
    return commandLine.substr(0, end);
}

std::string_view ShellCommand::program(std::string_view commandLine) {
    commandLine = examined(commandLine);
    for (const char c : commandLine) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return unicodeProgram(commandLine);
        }
    }
    return asciiProgram(commandLine);
}

void ShellCommand::registerFunctions(sqlite3* db) {
    const int result = sqlite3_create_function_v2(
        db, "korvane_program", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        programFunction, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK) {
        Logger::defaultLog().notice("Cannot register korvane_program: {}", result);
    }
}

}  // namespace korvane
