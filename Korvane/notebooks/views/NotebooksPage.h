#pragma once

#include <QItemSelection>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <string>

#include "Korvane/notebooks/NotebooksListModel.h"
#include "Korvane/notebooks/views/NotebookEditorView.h"
#include "Korvane/notebooks/views/NotebooksUnavailablePane.h"
#include "Korvane/notebooks/views/PlaceholdersInspector.h"

namespace korvane {

class FocusedActions;

// The main window's notebooks page: the list of the sidebar's collection (narrowed by the
// window's notebooks search) beside the editor of the notebook it shows, or "No Notebook
// Selected". Draws a NotebooksListModel and forwards the user's actions to it; the editor
// shown publishes its menu actions while the page is shown.
class NotebooksPage : public QWidget {
    Q_OBJECT

  public:
    NotebooksPage(NotebookStore& store, WindowModel& window, QWidget* parent = nullptr);
    ~NotebooksPage() override;

    NotebooksListModel& model() { return *model_; }
    // Shows `collection`; the page's actions reach `actions` while `active`.
    void show(const NotebookNavigationItem& collection);
    void setActive(bool active);
    // The window title: the editor's, or the list's without a notebook.
    QString windowTitle() const;

    QListView* notebookList() const { return list_; }
    QWidget* noMatch() const { return noMatch_; }
    QLabel* noneSelected() const { return noneSelected_; }
    QToolButton* newNotebookButton() const { return newNotebook_; }
    NotebookEditorView* editor() const { return editor_; }
    QSplitter* splitter() const { return splitter_; }
    PlaceholdersInspector* inspector() const { return inspector_; }
    // Shown in place of the list and the editor while the store cannot be used.
    NotebooksUnavailablePane* unavailablePane() const { return unavailable_; }

  signals:
    void titleChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showNoMatch();
    void showSelection();
    void readSelection(const QItemSelection& selected, const QItemSelection& deselected);
    void showNotebook();
    void showMenu(const QPoint& position);
    void showAvailability();
    void rename(const QString& id);

    NotebookStore& store_;
    WindowModel& window_;
    std::unique_ptr<NotebooksListModel> model_;
    QStackedWidget* pageStack_;
    QSplitter* splitter_;
    NotebooksUnavailablePane* unavailable_;
    QToolButton* newNotebook_;
    QStackedWidget* listStack_;
    QListView* list_;
    QWidget* noMatch_;
    QStackedWidget* detail_;
    QLabel* noneSelected_;
    QPointer<NotebookEditorView> editor_;
    PlaceholdersInspector* inspector_;
    bool active_ = false;
    bool syncingSelection_ = false;
    // The selected notebook that was in sight when the list was about to be read again (a
    // rename moves it): it stays in sight at its new place.
    std::string keptInSight_;
};

}  // namespace korvane
