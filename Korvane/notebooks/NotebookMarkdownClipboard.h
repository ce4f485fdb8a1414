#pragma once

#include <QMimeData>
#include <memory>
#include <string>

namespace korvane {

// What "Copy as Markdown" puts on the clipboard for a notebook's Markdown: "text/plain" with
// its plain text (markup gone) for any program, then "text/markdown" with the Markdown itself
// (UTF-8) for programs that read Markdown.
std::unique_ptr<QMimeData> notebookMarkdownMimeData(const std::string& markdown);

}  // namespace korvane
