#pragma once

#include <QStyledItemDelegate>
#include <QTextDocument>
#include <memory>
#include <string>
#include <unordered_map>

#include "Korvane/notebooks/NotebookRowsModel.h"

namespace korvane {

// Draws a notebook's rows from their presentations while the notebook is viewed (a command
// as a code block, a note's inline Markdown, a link), and while it is edited sizes the rows
// for the editors that the list opens on the rows in sight.
class NotebookRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    NotebookRowDelegate(NotebookRowsModel& rows, NotebookStore& store, QObject* parent = nullptr);

    void setEditing(bool editing) { editing_ = editing; }
    bool isEditing() const { return editing_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The text of a viewed row as the list draws it, in a document `width` wide.
    std::unique_ptr<QTextDocument> document(const NotebookRowPresentation& shown,
                                            const QStyleOptionViewItem& option, int width) const;

    // Where a row shows its menu button ("Edit": Delete) while editing.
    static QRect menuButtonRect(const QRect& row);

    static constexpr int margin = 8;

  signals:
    void editorFocused(const QString& rowId, bool focused);

  private:
    struct Height {
        int width = -1;
        bool editing = false;
        NotebookRowType type = NotebookRowType::note;
        QString text;
        QFont font;
        int height = 0;
    };

    NotebookRowsModel& rows_;
    NotebookStore& store_;
    bool editing_ = false;
    mutable std::unordered_map<std::string, Height> heights_;
};

}  // namespace korvane
