#pragma once

#include <QString>
#include <vector>

namespace korvane {

// A piece of an answer with its style.
struct StyledRun {
    QString text;
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    // Notes only: struck through, and the target of a link.
    bool strikethrough = false;
    QString link;

    bool operator==(const StyledRun&) const = default;
};

// A model's answer as styled runs: emphasis, strong and code spans are styled; a link keeps
// only its text and an image only its alternative text, so nothing is clickable and nothing
// is loaded; raw HTML stays as typed. Block syntax (headings, list markers, quotes, code
// fences) and line breaks also stay as typed: each line is read on its own with its leading
// block marker escaped. Adjacent runs of one style are merged.
//
// Notes read more: strike-through (`~~x~~`) and links with their targets; image syntax stays
// as typed, so a note never loads anything.
enum class MarkdownSyntax { answer, note };
std::vector<StyledRun> renderMarkdown(const QString& text,
                                      MarkdownSyntax syntax = MarkdownSyntax::answer);

}  // namespace korvane
