#pragma once

#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <memory>
#include <set>

#include "Korvane/notebooks/NotebookEditorModel.h"
#include "Korvane/notebooks/NotebookRowsModel.h"
#include "Korvane/notebooks/views/NotebookRowDelegate.h"
#include "Korvane/notebooks/views/NotebookRowList.h"
#include "Korvane/notebooks/views/NotebookTitleField.h"
#include "Korvane/shared/CopyFeedback.h"

namespace korvane {

class NotebookRowEditor;

// The editor of one notebook: its name as a borderless title field, the Edit/View toggle and
// the rows, drawn by a delegate while viewing and as editors (opened only on the rows in
// sight) while editing. Draws a NotebookEditorModel and forwards the user's actions to it.
class NotebookEditorView : public QWidget {
    Q_OBJECT

  public:
    NotebookEditorView(NotebookStore& store, std::shared_ptr<Notebook> notebook,
                       QWidget* parent = nullptr);
    ~NotebookEditorView() override;

    NotebookEditorModel& model() { return *model_; }
    NotebookTitleField* titleField() const { return title_; }
    QToolButton* editToggle() const { return editToggle_; }
    // Opens and closes the Placeholders inspector; unavailable while editing.
    QToolButton* placeholdersToggle() const { return placeholdersToggle_; }
    NotebookRowList* rowList() const { return list_; }
    QWidget* emptyState() const { return empty_; }
    // "Add Command Row | Add Note Row" after the last row while editing.
    QWidget* addRowButtons() const { return addRowButtons_; }
    // The editor open on the row at `row`, if that row is in sight while editing.
    NotebookRowEditor* rowEditor(int row) const;
    // The erase question while it is open.
    QWidget* eraseConfirmation() const { return confirmation_; }

  signals:
    void titleChanged(const QString& title);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showMode();
    void showTitle();
    void showSelection();
    void readSelection();
    void showFocusedRow();
    void showRowsReshaped();
    void scheduleEditors();
    void syncEditors();
    void showEmptyState();
    void showRowMenu(const QPoint& position);
    void dropOnEmptyState(QDropEvent* event);
    void confirmErase();
    void copy();
    void copyRow(const QModelIndex& index);

    NotebookStore& store_;
    std::unique_ptr<NotebookEditorModel> model_;
    std::unique_ptr<NotebookRowsModel> rows_;
    NotebookRowDelegate* delegate_;
    NotebookTitleField* title_;
    QToolButton* editToggle_;
    QToolButton* placeholdersToggle_;
    NotebookRowList* list_;
    QWidget* empty_;
    QWidget* addButtons_;
    QWidget* addRowButtons_;
    // The checkmark of the command row copied last.
    std::unique_ptr<CopyFeedback> copied_;
    QPointer<QWidget> confirmation_;
    std::set<QPersistentModelIndex> openEditors_;
    bool syncingSelection_ = false;
    bool editorsScheduled_ = false;
    // A field took the caret itself: the focused row follows it, and nothing else moves.
    bool followingField_ = false;
};

}  // namespace korvane
