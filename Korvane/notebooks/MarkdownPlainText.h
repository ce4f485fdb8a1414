#pragma once

#include <QString>

#include "Korvane/inspector/MarkdownRuns.h"

namespace korvane {

// `markdown` without its inline markup: emphasis, strong emphasis and code spans give their
// text, a link its label, an image its alternative text. Block syntax (headings, list markers,
// fences), runs of spaces and line breaks stay as typed, so the text keeps its lines. With the
// note syntax, struck-through text gives its text as well.
QString markdownToPlainText(const QString& markdown,
                            MarkdownSyntax syntax = MarkdownSyntax::answer);

}  // namespace korvane
