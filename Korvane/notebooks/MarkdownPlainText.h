#pragma once

#include <QString>

namespace korvane {

// `markdown` without its inline markup: emphasis, strong emphasis and code spans give their
// text, a link its label, an image its alternative text. Block syntax (headings, list markers,
// fences), runs of spaces and line breaks stay as typed, so the text keeps its lines.
QString markdownToPlainText(const QString& markdown);

}  // namespace korvane
