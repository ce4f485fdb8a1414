#pragma once

#include <QListView>
#include <QPointer>

#include "Korvane/notebooks/NotebookRowsModel.h"
#include "Korvane/notebooks/views/NotebookRowDelegate.h"

namespace korvane {

// The notebook editor's list of rows. While the notebook is viewed, a drag that starts in
// the text of a row that is not selected selects text (a click still selects the row); a drag
// from the row's edge, or of a selected row, moves rows. A command row's Copy button is
// clicked here. While editing, an optional footer (the add-row buttons) follows the last row,
// kept in sight at the bottom once the rows fill the list. Edit ▸ Copy reaches copy().
class NotebookRowList : public QListView {
    Q_OBJECT

  public:
    NotebookRowList(NotebookRowsModel& rows, NotebookRowDelegate& delegate,
                    QWidget* parent = nullptr);

    // The widget shown after the last row while shown; the list takes it.
    void setFooter(QWidget* footer);
    QWidget* footer() const { return footer_; }
    void setFooterShown(bool shown);

    // The text selected in a row, empty for none.
    QString selectedText() const;
    void clearTextSelection();

    // QListView
    void doItemsLayout() override;

  public slots:
    // Edit ▸ Copy (the menu calls the focused widget's copy slot): as Ctrl+C.
    void copy();

  signals:
    void copyRequested();
    void copyButtonClicked(const QModelIndex& index);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // The position in the row's drawn text under `point`, or -1 outside its text.
    int textPositionAt(const QModelIndex& index, const QPoint& point) const;
    QStyleOptionViewItem rowOption(const QModelIndex& index) const;
    void placeFooter();

    NotebookRowsModel& rows_;
    NotebookRowDelegate& delegate_;
    QPointer<QWidget> footer_;
    bool footerShown_ = false;
    // A press in a row's text, until it turns into a text selection or a click.
    QPersistentModelIndex pressed_;
    QPoint pressPoint_;
    bool selectingText_ = false;
    // The viewport's width when the rows were last laid out.
    int laidOutWidth_ = -1;
};

}  // namespace korvane
