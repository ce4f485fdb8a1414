/*
 * Turns Markdown text into a flat list of styled runs. The text is split into lines, and each line
 * is handled alone. Its leading white space is kept as plain text, and the rest is escaped so that
 * block markers, and image syntax in note syntax, show as typed. md4c then parses the line, and
 * its callbacks keep nesting counters in a Renderer. The line's runs are copied into the
 * document's Renderer, which merges neighbours of equal style, with a "\n" run between lines. Link
 * targets and strikethrough are kept only for note syntax.
 */
#include "Korvane/inspector/MarkdownRuns.h"

#include <md4c.h>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

namespace korvane {

namespace {

// The counters are nesting depths, so a style holds while its counter is above zero. link is the
// target of the enclosing link and stays empty unless linksKept.
struct Renderer {
    std::vector<StyledRun> runs;
    int strong = 0;
    int emphasis = 0;
    int code = 0;
    int strikethrough = 0;
    QString link;
    bool linksKept = false;

    // Empty text adds nothing. Text whose styles and link equal the last run's is appended to that
    // run, so neighbouring pieces with the same look form one run.
    void add(const QString& text, bool asCode = false) {
        if (text.isEmpty()) {
            return;
        }
        StyledRun run{text, strong > 0, emphasis > 0, asCode || code > 0, strikethrough > 0, link};
        if (!runs.empty() && runs.back().strong == run.strong &&
            runs.back().emphasis == run.emphasis && runs.back().code == run.code &&
            runs.back().strikethrough == run.strikethrough && runs.back().link == run.link) {
            runs.back().text += text;
        } else {
            runs.push_back(std::move(run));
        }
    }
};

// The character of an entity such as "&amp;" or "&#x41;"; the entity as typed when it is
// not one of the few that answers use.
QString entityText(const QString& entity) {
    static const std::pair<const char*, const char*> named[] = {
        {"&amp;", "&"},   {"&lt;", "<"},   {"&gt;", ">"},
        {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\u00a0"}};
    for (const auto& [name, value] : named) {
        if (entity == QLatin1String(name)) {
            return QString::fromUtf8(value);
        }
    }
    // The number sits between "&#" (or "&#x") and ";". For "&#65;" the middle is mid(2, 5 - 3),
    // giving "65" read in base 10. "&#;" leaves an empty middle, toUInt fails, and the entity is
    // returned as typed. Zero, values above 0x10FFFF and surrogates are returned as typed too.
    if (entity.startsWith("&#") && entity.endsWith(';')) {
        const bool hex = entity.size() > 3 && (entity[2] == 'x' || entity[2] == 'X');
        bool ok = false;
        const uint value =
            entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3)).toUInt(&ok, hex ? 16 : 10);
        if (ok && value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
            const char32_t character = value;
            return QString::fromUcs4(&character, 1);
        }
    }
    return entity;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* data) {
    auto& renderer = *static_cast<Renderer*>(data);
    if (type == MD_SPAN_STRONG) {
        ++renderer.strong;
    } else if (type == MD_SPAN_EM) {
        ++renderer.emphasis;
    } else if (type == MD_SPAN_CODE) {
        ++renderer.code;
    } else if (type == MD_SPAN_DEL) {
        ++renderer.strikethrough;
    } else if (type == MD_SPAN_A && renderer.linksKept) {
        const auto& href = static_cast<const MD_SPAN_A_DETAIL*>(detail)->href;
        renderer.link = QString::fromUtf8(href.text, static_cast<qsizetype>(href.size));
    }
    // A link shows only its text and an image only its alternative text, both as plain runs.
    return 0;
}

int leaveSpan(MD_SPANTYPE type, void*, void* data) {
    auto& renderer = *static_cast<Renderer*>(data);
    if (type == MD_SPAN_STRONG) {
        --renderer.strong;
    } else if (type == MD_SPAN_EM) {
        --renderer.emphasis;
    } else if (type == MD_SPAN_CODE) {
        --renderer.code;
    } else if (type == MD_SPAN_DEL) {
        --renderer.strikethrough;
    } else if (type == MD_SPAN_A) {
        // Clearing the link whether or not one was recorded is harmless, since it is empty in that
        // case.
        renderer.link.clear();
    }
    return 0;
}

// Block starts and ends are ignored. Each line is parsed alone, and escapeBlockMarker() leaves
// only paragraphs.
int block(MD_BLOCKTYPE, void*, void*) {
    return 0;
}

int text(MD_TEXTTYPE type, const MD_CHAR* chars, MD_SIZE size, void* data) {
    auto& renderer = *static_cast<Renderer*>(data);
    const QString piece = QString::fromUtf8(chars, static_cast<qsizetype>(size));
    switch (type) {
        case MD_TEXT_NULLCHAR:
            // md4c reports a NUL character in the input this way; it shows as U+FFFD.
            renderer.add(QString(QChar::ReplacementCharacter));
            break;
        case MD_TEXT_BR:
        case MD_TEXT_SOFTBR:
            renderer.add(QStringLiteral("\n"));
            break;
        case MD_TEXT_ENTITY:
            renderer.add(entityText(piece));
            break;
        case MD_TEXT_CODE:
            // Code span text carries asCode itself, and the code counter from enterSpan() marks it
            // as well.
            renderer.add(piece, true);
            break;
        default:
            renderer.add(piece);
            break;
    }
    return 0;
}

// `line` (without its leading white space) with the marker that would make it a block other
// than a paragraph escaped, so that it shows as typed.
QString escapeBlockMarker(const QString& line) {
    static const QRegularExpression marker(
        QStringLiteral("^(?:#{1,6}(?=[ \\t]|$)|[-+*](?=[ \\t]|$)|>|[0-9]{1,9}[.)](?=[ \\t]|$)|"
                       "```|~~~|(?:[-*_][ \\t]*){3,}$|\\[[^\\]]*\\]:)"));
    const auto match = marker.match(line);
    if (!match.hasMatch()) {
        return line;
    }
    QString escaped = line;
    // A digit cannot be escaped; the list's delimiter after it can.
    const qsizetype at = line.front().isDigit() ? match.capturedLength() - 1 : 0;
    escaped.insert(at, '\\');
    return escaped;
}

// `line` with every image's "![" outside code spans escaped, so that the syntax shows as typed.
QString escapeImages(const QString& line) {
    QString escaped;
    bool inCode = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // Each backtick toggles inCode, so "`![x]`" stays as it is, while "![a](b)" becomes
        // "!\[a](b)".
        if (line[i] == '`') {
            inCode = !inCode;
        } else if (!inCode && line[i] == '!' && i + 1 < line.size() && line[i + 1] == '[') {
            escaped += QStringLiteral("!\\");
            continue;
        }
        escaped += line[i];
    }
    return escaped;
}

void renderLine(const QString& line, Renderer& renderer, MarkdownSyntax syntax) {
    qsizetype start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
        ++start;
    }
    // Leading spaces and tabs are kept as text and never reach the parser. This way indentation
    // shows as typed and, under CommonMark's rules, cannot turn the line into an indented code
    // block.
    renderer.add(line.left(start));
    const QString rest = line.mid(start);
    if (rest.isEmpty()) {
        return;
    }
    const bool note = syntax == MarkdownSyntax::note;
    const QByteArray source =
        (note ? escapeImages(escapeBlockMarker(rest)) : escapeBlockMarker(rest)).toUtf8();
    Renderer lineRenderer;
    lineRenderer.linksKept = note;
    MD_PARSER parser{};
    parser.abi_version = 0;
    // MD_FLAG_NOHTML makes raw HTML show as text. Strikethrough is recognised only in note syntax.
    parser.flags = MD_FLAG_NOHTML | (note ? MD_FLAG_STRIKETHROUGH : 0u);
    parser.enter_block = block;
    parser.leave_block = block;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = text;
    if (md_parse(source.constData(), static_cast<MD_SIZE>(source.size()), &parser, &lineRenderer) !=
        0) {
        // A line that cannot be read shows as typed.
        renderer.add(rest);
        return;
    }
    // lineRenderer.runs carry flags rather than depths, so each flag sets the counter to 1 or 0.
    // add() can then merge the first run with the previous line's text where styles match. code
    // stays 0, because run.code is passed as asCode instead.
    for (const auto& run : lineRenderer.runs) {
        renderer.strong = run.strong ? 1 : 0;
        renderer.emphasis = run.emphasis ? 1 : 0;
        renderer.strikethrough = run.strikethrough ? 1 : 0;
        renderer.link = run.link;
        renderer.add(run.text, run.code);
    }
    // Resetting here keeps the next line's leading white space and its "\n" plain.
    renderer.strong = 0;
    renderer.emphasis = 0;
    renderer.strikethrough = 0;
    renderer.link.clear();
}

}  // namespace

std::vector<StyledRun> renderMarkdown(const QString& text, MarkdownSyntax syntax) {
    Renderer renderer;
    const QStringList lines = text.split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            renderer.add(QStringLiteral("\n"));
        }
        QString line = lines[index];
        // Lines ending in "\r\n" lose the "\r", so Windows line ends add no stray character.
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        renderLine(line, renderer, syntax);
    }
    return std::move(renderer.runs);
}

}  // namespace korvane
