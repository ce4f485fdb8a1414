#pragma once

#include <QMenu>
#include <QMessageBox>
#include <QTreeView>
#include <functional>
#include <memory>

#include "Korvane/shell/SidebarModel.h"

namespace korvane {

// The sidebar of a main window: a SidebarModel in a tree of two always-open sections, its
// selection bound to the window model's. Folder rows are renamed in place (F2, a double click,
// and at once when New Folder adds one) and have a context menu with Delete; Recently Deleted
// has one with Erase Recently Deleted. The Menu key and Shift+F10 open the current row's menu.
class SidebarView : public QTreeView {
    Q_OBJECT

  public:
    SidebarView(SidebarModel& model, WindowModel& window, QWidget* parent = nullptr);

    // The context menu of a row, or null for a row without one. Owned by the caller.
    std::unique_ptr<QMenu> contextMenu(const QModelIndex& index);
    // Asks for the folder's deletion in a window-modal confirmation, then deletes it as
    // chosen.
    void confirmDeleteFolder(const std::string& folderId);
    // Asks whether to erase Recently Deleted, then erases it.
    void confirmErase();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void showSelection();
    void rename(const QModelIndex& row);
    void openMenu(const QModelIndex& index, const QPoint& position);
    void ask(std::unique_ptr<QMessageBox> box, std::function<void(SidebarModel::Choice)> act);

    SidebarModel& model_;
    WindowModel& window_;
};

}  // namespace korvane
