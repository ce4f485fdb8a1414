#pragma once

#include <QStyledItemDelegate>

namespace korvane {

class NotebookStore;

// Draws one notebook of the notebooks list: the document symbol, the name in bold, the
// first row's text on one line and the folder it lies in. Its editor renames the notebook in
// place (F2, a double click or the context menu's Rename); Return or leaving the field keeps
// the new name, Escape the old one.
class NotebooksListDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    explicit NotebooksListDelegate(NotebookStore& store, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

  protected:
    bool eventFilter(QObject* editor, QEvent* event) override;

  private:
    NotebookStore& store_;
};

}  // namespace korvane
