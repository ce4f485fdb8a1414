#include "Korvane/notebooks/MarkdownPlainText.h"

#include "Korvane/inspector/MarkdownRuns.h"

namespace korvane {

QString markdownToPlainText(const QString& markdown) {
    // The answer reading keeps block syntax as typed and drops link targets and images, which
    // is what a receiver of plain text wants; a line it cannot read comes back as typed.
    QString plain;
    plain.reserve(markdown.size());
    for (const auto& run : renderMarkdown(markdown)) {
        plain += run.text;
    }
    return plain;
}

}  // namespace korvane
