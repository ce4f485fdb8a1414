#pragma once

#include <QPointer>
#include <QWidget>

#include "Korvane/notebooks/views/PlaceholdersView.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

class NotebookEditorView;

// The notebooks page's third pane: the Placeholders inspector of the notebook whose editor
// the page shows, 260 to 300 px wide. Its editor's Placeholders toggle opens and closes it;
// the user default "notebook.inspector" keeps that choice for every notebook and window.
class PlaceholdersInspector : public QWidget {
    Q_OBJECT

  public:
    static constexpr int paneMinimumWidth = 260;
    static constexpr int paneIdealWidth = 280;
    static constexpr int paneMaximumWidth = 300;

    // `tips` may be null; the others must outlive the pane.
    PlaceholdersInspector(NotebookStore& store, UserDefaults& defaults, TipsStore* tips,
                          QWidget* parent = nullptr);

    // Shows the placeholders of `editor`'s notebook (none hides the pane) and ties the
    // editor's toggle to the pane.
    void showEditor(NotebookEditorView* editor);
    PlaceholdersView* placeholders() const { return view_; }

  private:
    bool isOpen() const;
    void setOpen(bool open);
    void showOpen();

    NotebookStore& store_;
    UserDefaults& defaults_;
    TipsStore* tips_;
    QPointer<NotebookEditorView> editor_;
    QPointer<PlaceholdersView> view_;
};

}  // namespace korvane
