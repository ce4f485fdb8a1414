#pragma once

#include <QString>
#include <optional>
#include <string>

namespace korvane {

// The name offered when a notebook is saved as a Markdown file: the notebook's name with each
// "/" and ":" made "-", trimmed of white space and line breaks, "Notebook" when nothing is
// left; then control characters made "-", "." and ".." taken as "Notebook", and the name cut
// at a character boundary so that it fits 255 bytes of UTF-8 with ".markdown", which follows
// ("Notebook" again when no whole character fits).
QString notebookExportFileName(const QString& notebookName);

// Why a notebook's Markdown file was not written.
struct NotebookExportFailure {
    QString path;
    // The system's explanation, as the user reads it.
    QString reason;
};

// Writes `markdown` to `path` as it is (UTF-8), complete or not at all: through a temporary
// file beside it that replaces the destination only once fully written. The file gets the
// mode of a new document (0666 less the umask) or keeps the replaced file's. On failure
// nothing new is left behind, the error is logged (the path hidden, never the notebook's
// text) and returned.
std::optional<NotebookExportFailure> writeNotebookMarkdownFile(const QString& path,
                                                               const std::string& markdown);

}  // namespace korvane
