/*
 * Writes and reads the desktop-entry files that start a program at login. entry() builds the text,
 * and execValue() quotes the program path in two layers: first the Exec quoting rules, then the
 * string-type escapes. readEntry() undoes them in reverse order through unescapeString() and then
 * singleArgument(), so a path written by execValue() reads back unchanged. autostartDirectory()
 * only computes where such files go.
 */
#include "KorvaneKit/platform/AutostartEntry.h"

#include <cstdlib>
#include <stdexcept>

#include "KorvaneKit/platform/Paths.h"

namespace korvane::autostart {

namespace {

// The string type's escapes of the desktop-entry format.
std::string escapeString(std::string_view text) {
    std::string escaped;
    for (const char character : text) {
        if (character == '\\') {
            escaped += "\\\\";
        } else {
            escaped += character;
        }
    }
    return escaped;
}

std::string unescapeString(std::string_view text) {
    std::string plain;
    for (size_t index = 0; index < text.size(); ++index) {
        // A backslash at the very end has nothing to escape and is kept as it stands; any other
        // backslash takes the next character with it.
        if (text[index] != '\\' || index + 1 == text.size()) {
            plain += text[index];
            continue;
        }
        const char next = text[++index];
        switch (next) {
            case 's':
                plain += ' ';
                break;
            case 'n':
                plain += '\n';
                break;
            case 't':
                plain += '\t';
                break;
            case 'r':
                plain += '\r';
                break;
            // Any other escaped character stands for itself, so a doubled backslash reads back as
            // one backslash.
            default:
                plain += next;
        }
    }
    return plain;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// The one argument of an Exec value (already string-unescaped), or nothing when it holds
// more than one word or an unfinished quote. Field codes other than "%%" are not expected in
// our entry and make the value unrecognised.
std::optional<std::string> singleArgument(std::string_view exec) {
    std::string argument;
    size_t index = 0;
    // Quoted form: inside the quotes a backslash makes the next character literal, so "/a\$b"
    // yields /a$b; a value with no closing quote gives nothing.
    if (!exec.empty() && exec.front() == '"') {
        for (index = 1; index < exec.size() && exec[index] != '"'; ++index) {
            if (exec[index] == '\\' && index + 1 < exec.size()) {
                ++index;
            }
            argument += exec[index];
        }
        if (index >= exec.size()) {
            return std::nullopt;
        }
        ++index;
    } else {
        // Plain form: the word runs to the first blank or tab.
        while (index < exec.size() && exec[index] != ' ' && exec[index] != '\t') {
            argument += exec[index++];
        }
    }
    // Anything but blanks after the word, such as a second argument, makes the value unrecognised.
    if (!trimmed(exec.substr(index)).empty()) {
        return std::nullopt;
    }
    std::string program;
    // A doubled percent sign becomes one, so a%%b gives a%b; a lone percent sign, even as the last
    // character, gives nothing.
    for (size_t position = 0; position < argument.size(); ++position) {
        if (argument[position] == '%') {
            if (position + 1 < argument.size() && argument[position + 1] == '%') {
                program += '%';
                ++position;
                continue;
            }
            return std::nullopt;
        }
        program += argument[position];
    }
    return program;
}

}  // namespace

std::filesystem::path autostartDirectory() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; an unset, empty or relative one falls back to
    // ~/.config.
    if (configHome != nullptr && configHome[0] == '/') {
        return std::filesystem::path(configHome) / "autostart";
    }
    return std::filesystem::path(paths::userHomeDirectoryPath()) / ".config" / "autostart";
}

std::string execValue(const std::filesystem::path& program) {
    const std::string text = program.string();
    if (!program.is_absolute()) {
        throw std::invalid_argument("The program path is not absolute: " + text);
    }
    for (const unsigned char character : text) {
        // Only bytes below 0x20 and 0x7f are refused; bytes from 0x80 up pass, so UTF-8 paths are
        // accepted.
        if (character < 0x20 || character == 0x7f) {
            throw std::invalid_argument("The program path holds a control character.");
        }
    }
    // Inside double quotes the format reserves ", `, $ and \ (each escaped with a backslash)
    // and % (doubled); the string type then escapes every backslash once more.
    std::string quoted = "\"";
    for (const char character : text) {
        if (character == '"' || character == '`' || character == '$' || character == '\\') {
            quoted += '\\';
        } else if (character == '%') {
            quoted += '%';
        }
        quoted += character;
    }
    quoted += '"';
    // For /opt/a$b%c the quoting gives "/opt/a\$b%%c", and this call doubles the backslash;
    // readEntry() undoes both layers and gets /opt/a$b%c back.
    return escapeString(quoted);
}

std::string entry(std::string_view name, std::string_view comment,
                  const std::filesystem::path& program) {
    // The keys go under [Desktop Entry], the only group readEntry() reads; std::invalid_argument
    // from execValue() passes out of this call.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapeString(name) + "\nComment=" + escapeString(comment) +
           "\nExec=" + execValue(program) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string agentEntry(const std::filesystem::path& agent) {
    return entry("Korvane Background", "Keeps the Korvane shell history synchronised", agent);
}

EntryState readEntry(std::string_view text) {
    EntryState state;
    bool inMainGroup = false;
    // Lines are split on newlines and trimmed, which also drops the carriage return of CRLF text;
    // the last line needs no newline.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // Any other group header turns key reading off until an exact [Desktop Entry] header
            // appears again.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        // A line without an equals sign is skipped, and so is every line outside the main group.
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        // Keys are compared whole, so a key with a suffix such as Exec[fr] does not count as Exec.
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string value = unescapeString(trimmed(line.substr(equals + 1)));
        if (key == "Exec") {
            const auto argument = singleArgument(value);
            // A later Exec line replaces an earlier one, and replaces it with nothing when it is
            // unrecognised.
            state.program =
                argument ? std::optional<std::filesystem::path>(*argument) : std::nullopt;
        } else if (key == "Hidden" && value == "true") {
            state.disabled = true;
        } else if (key == "X-GNOME-Autostart-enabled" && value == "false") {
            state.disabled = true;
        }
    }
    return state;
}

}  // namespace korvane::autostart
