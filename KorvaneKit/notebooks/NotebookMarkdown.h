#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KorvaneKit/notebooks/NotebookRowType.h"

namespace korvane {

class Notebook;

// How a notebook reads as Markdown, the text that its export writes and its copy hands on.
// Other programs read these files, so nothing is escaped or encoded: the texts go in as typed.

// The maximal runs of consecutive backticks in `text`, in order.
std::vector<std::string_view> backtickRuns(std::string_view text);

// One row: a note as it is (it is Markdown already); a command as a fenced code block without
// an info string, its fence one backtick longer than the longest run inside and at least
// three; a link as "[text](text)".
std::string rowMarkdown(NotebookRowType type, std::string_view text);

// "**name**" and each row's Markdown, joined by blank lines ("\n\n"), with no line feed before
// the first part or after the last.
std::string notebookMarkdown(std::string_view name,
                             const std::vector<std::pair<NotebookRowType, std::string>>& rows);

// The notebook's Markdown from its name and visible rows (not trashed, by position). A row of
// an unknown stored type reads as a note, as it shows.
std::string notebookMarkdown(const Notebook& notebook);

}  // namespace korvane
