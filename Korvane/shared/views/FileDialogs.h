#pragma once

#include <QAbstractFileIconProvider>
#include <QFileDialog>
#include <QString>
#include <QWidget>

namespace korvane {

// Icons and type names for the file dialogs from the kind of entry alone (folder, file,
// link), never from a file's contents: Qt's own provider asks the MIME database, which reads
// the first bytes of a file, and a read of /proc/kmsg or a FIFO blocks the GUI thread for
// good. Looks at the entry's metadata only (lstat).
class ContentFreeIconProvider final : public QAbstractFileIconProvider {
  public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

// QFileDialog::getSaveFileName with a ContentFreeIconProvider; an empty text when cancelled.
QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                     const QString& filter, QFileDialog::Options options = {});

}  // namespace korvane
