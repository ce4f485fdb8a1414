/*
 * Builds what Copy as Markdown puts on the clipboard: both formats in one QMimeData object, which
 * the caller then owns.
 */
#include "Korvane/notebooks/NotebookMarkdownClipboard.h"

#include "Korvane/notebooks/MarkdownPlainText.h"

namespace korvane {

std::unique_ptr<QMimeData> notebookMarkdownMimeData(const std::string& markdown) {
    auto data = std::make_unique<QMimeData>();
    data->setText(markdownToPlainText(QString::fromStdString(markdown)));
    data->setData(QStringLiteral("text/markdown"), QByteArray::fromStdString(markdown));
    return data;
}

}  // namespace korvane
