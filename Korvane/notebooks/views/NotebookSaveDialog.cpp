/*
 * Shows the desktop save dialog for a Markdown export, with the suggested name placed in the
 * Documents folder or the home folder, and turns a cancelled dialog into no path.
 */
#include "Korvane/notebooks/views/NotebookSaveDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QObject>
#include <QStandardPaths>

#include "Korvane/shared/views/FileDialogs.h"

namespace korvane {

std::optional<QString> FileNotebookSaveDialog::choosePath(QWidget* parent,
                                                          const QString& suggestedName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A platform without a Documents location, or one whose folder is gone, starts in the home
    // folder instead.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    const QString path = saveFileName(parent, QObject::tr("Export as Markdown File"),
                                      QDir(folder).filePath(suggestedName),
                                      QObject::tr("Markdown (*.markdown *.md);;Text (*.txt)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace korvane
