/*
 * Provides icons and type names for file dialog entries, chosen from the entry's kind through
 * QFileInfo and the style's standard icons, and a save dialog that uses this provider.
 */
#include "Korvane/shared/views/FileDialogs.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStyle>

namespace korvane {

// Unlisted types fall through to the plain file icon after the switch, as File does.
QIcon ContentFreeIconProvider::icon(IconType type) const {
    switch (type) {
        case Computer:
            return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon);
        case Desktop:
            return QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
        case Trashcan:
            return QApplication::style()->standardIcon(QStyle::SP_TrashIcon);
        case Network:
            return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
        case Drive:
            return QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);
        case Folder:
            return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        case File:
            break;
    }
    return QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

// Roots are checked first so a drive never shows as a folder; links come before folders, with
// isDir following the link to pick a folder-link or file-link icon.
QIcon ContentFreeIconProvider::icon(const QFileInfo& info) const {
    if (info.isRoot()) {
        return icon(Drive);
    }
    if (info.isSymLink()) {
        return QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirLinkIcon
                                                                : QStyle::SP_FileLinkIcon);
    }
    return icon(info.isDir() ? Folder : File);
}

QString ContentFreeIconProvider::type(const QFileInfo& info) const {
    if (info.isRoot()) {
        return QApplication::translate("FileDialogs", "Drive");
    }
    if (info.isDir()) {
        return QApplication::translate("FileDialogs", "Folder");
    }
    // Anything that is neither a folder nor a regular file, such as a device, socket or FIFO, gets
    // one fixed name.
    if (!info.isFile()) {
        return QApplication::translate("FileDialogs", "Special file");
    }
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QApplication::translate("FileDialogs", "File")
                            : QApplication::translate("FileDialogs", "%1 File").arg(suffix);
}

QString saveFileName(QWidget* parent, const QString& caption, const QString& path,
                     const QString& filter, QFileDialog::Options options) {
    // Static so that it outlives every dialog that points at it.
    static ContentFreeIconProvider provider;
    QFileDialog dialog(parent, caption, path, filter);
    dialog.setOptions(options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setIconProvider(&provider);
    // Preselects the given path so its name appears in the name field.
    dialog.selectFile(path);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

}  // namespace korvane
