/*
 * Renders rows and notebooks as Markdown by appending to one string: a bold name, then each row
 * after a blank-line separator. Commands are fenced with backticks, and backtickRuns sizes the
 * fence so that no run inside the text can close it.
 */
#include "KorvaneKit/notebooks/NotebookMarkdown.h"

#include <algorithm>

#include "KorvaneKit/notebooks/Notebook.h"
#include "KorvaneKit/notebooks/NotebookRow.h"

namespace korvane {

namespace {

constexpr std::string_view separator = "\n\n";

void appendRow(std::string& markdown, NotebookRowType type, std::string_view text) {
    switch (type) {
        case NotebookRowType::note:
            markdown += text;
            break;
        case NotebookRowType::command: {
            size_t longest = 0;
            for (const auto run : backtickRuns(text)) {
                longest = std::max(longest, run.size());
            }
            // For example, text holding ``` (a run of 3) gets a four-backtick fence, and text with
            // no backticks gets the minimum of three.
            const std::string fence(std::max<size_t>(longest + 1, 3), '`');
            markdown += fence;
            markdown += '\n';
            markdown += text;
            markdown += '\n';
            markdown += fence;
            break;
        }
        // The text is both the label and the target, and is not escaped.
        case NotebookRowType::link:
            markdown += '[';
            markdown += text;
            markdown += "](";
            markdown += text;
            markdown += ')';
            break;
    }
}

void appendName(std::string& markdown, std::string_view name) {
    markdown += "**";
    markdown += name;
    markdown += "**";
}

}  // namespace

std::vector<std::string_view> backtickRuns(std::string_view text) {
    std::vector<std::string_view> runs;
    size_t at = 0;
    while ((at = text.find('`', at)) != std::string_view::npos) {
        // find_first_not_of returns npos for a run that reaches the end; min clamps it to the size
        // so the substring length stays right.
        const size_t end = std::min(text.find_first_not_of('`', at), text.size());
        runs.push_back(text.substr(at, end - at));
        // Resuming at end skips the whole run, so each run is reported once. For example, "a``b`"
        // gives "``" and then "`".
        at = end;
    }
    return runs;
}

std::string rowMarkdown(NotebookRowType type, std::string_view text) {
    std::string markdown;
    appendRow(markdown, type, text);
    return markdown;
}

std::string notebookMarkdown(std::string_view name,
                             const std::vector<std::pair<NotebookRowType, std::string>>& rows) {
    std::string markdown;
    appendName(markdown, name);
    for (const auto& [type, text] : rows) {
        markdown += separator;
        appendRow(markdown, type, text);
    }
    return markdown;
}

std::string notebookMarkdown(const Notebook& notebook) {
    std::string markdown;
    appendName(markdown, notebook.name());
    for (const auto& row : notebook.visibleRows()) {
        markdown += separator;
        // A row with no type renders as a note.
        appendRow(markdown, row->type().value_or(NotebookRowType::note), row->text());
    }
    return markdown;
}

}  // namespace korvane
