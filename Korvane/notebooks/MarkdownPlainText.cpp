#include "Korvane/notebooks/MarkdownPlainText.h"

namespace korvane {

QString markdownToPlainText(const QString& markdown, MarkdownSyntax syntax) {
    // The answer reading keeps block syntax as typed and drops link targets and images, which
    // is what a receiver of plain text wants; a line it cannot read comes back as typed.
    QString plain;
    plain.reserve(markdown.size());
    for (const auto& run : renderMarkdown(markdown, syntax)) {
        plain += run.text;
    }
    return plain;
}

}  // namespace korvane
