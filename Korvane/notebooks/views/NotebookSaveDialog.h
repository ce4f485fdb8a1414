#pragma once

#include <QString>
#include <QWidget>
#include <optional>

namespace korvane {

// Where a notebook's Markdown file goes: asks the user for a path. Tests put their own in.
class NotebookSaveDialog {
  public:
    virtual ~NotebookSaveDialog() = default;
    // The path chosen for a file offered as `suggestedName`; nothing when the user cancels.
    virtual std::optional<QString> choosePath(QWidget* parent, const QString& suggestedName) = 0;
};

// The desktop's save dialog, starting in the Documents folder, asking before it replaces a
// file.
class FileNotebookSaveDialog final : public NotebookSaveDialog {
  public:
    std::optional<QString> choosePath(QWidget* parent, const QString& suggestedName) override;
};

}  // namespace korvane
