#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <functional>
#include <string>
#include <vector>

#include "Korvane/settings/ConfigureShellTexts.h"
#include "Korvane/shared/views/SourceCodeTextView.h"

namespace korvane {

// The shell-setup page: which start-up file to open, the recording snippet to paste into it,
// the one-line history import and the optional Ctrl-G binding, for the shell chosen in a
// picker of three exclusive buttons. Only shows texts; writes no file. The texts are built
// anew on each show and each change of the picker, so they name the tool where it is now.
class ConfigureShellView : public QScrollArea {
    Q_OBJECT

  public:
    // The folder of the tool `kovo`; throws when it cannot be found.
    using ToolDirectory = std::function<std::string()>;

    ConfigureShellView(
        Shell initialShell, ToolDirectory toolDirectory = [] { return helperToolDirectory(); },
        QWidget* parent = nullptr);

    Shell selectedShell() const { return selected_; }
    // Picks `shell`, as its button does.
    void selectShell(Shell shell) { select(shell); }
    QPushButton* shellButton(Shell shell) const;
    // The copy blocks, top to bottom: the open line, the recording snippet, the import line
    // and the binding; the two that name the tool's folder are missing while it has a problem.
    const std::vector<SourceCodeTextView*>& copyBlocks() const { return blocks_; }
    // The warning that replaces those two blocks, or null.
    QLabel* toolDirectoryProblem() const { return problem_; }

  protected:
    void showEvent(QShowEvent* event) override;
    // The wheel over a copy block scrolls the page: each block is as tall as its text and has
    // nothing of its own to scroll, and the long snippet would otherwise keep the lines below it
    // out of the wheel's reach.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static std::string helperToolDirectory();
    void select(Shell shell);
    void rebuild();

    ToolDirectory toolDirectory_;
    Shell selected_;
    QButtonGroup* picker_;
    std::vector<QPushButton*> buttons_;
    std::vector<SourceCodeTextView*> blocks_;
    QLabel* problem_ = nullptr;
    QWidget* content_ = nullptr;
};

}  // namespace korvane
