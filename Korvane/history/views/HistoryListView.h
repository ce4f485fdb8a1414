#pragma once

#include <QStyleOptionViewItem>
#include <QTreeView>
#include <optional>

#include "Korvane/history/HistoryListModel.h"
#include "Korvane/history/views/HistoryRowDelegate.h"

namespace korvane {

// The History list widget over a HistoryListModel: its rows drawn by HistoryRowDelegate, day
// sections always expanded, rows laid out again when the width changes, runs dragged with
// their commands, and the footer's "Load More…" row loading on a click or Return as well as
// whenever it comes into view.
class HistoryListView : public QTreeView {
    Q_OBJECT

  public:
    // `model` must outlive the view.
    explicit HistoryListView(HistoryListModel& model, QWidget* parent = nullptr);

    HistoryListModel& listModel() const { return model_; }
    HistoryRowDelegate* rowDelegate() const { return delegate_; }

    void doItemsLayout() override;

  public slots:
    // Edit ▸ Copy while the list has the focus, as text fields have it: asks for the selected
    // commands to be copied.
    void copy();

  signals:
    // A run row was double-clicked (the list's primary action).
    void runActivated();
    void copyRequested();

  protected:
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void expandDays();
    void activateFooter(const QModelIndex& index);

    HistoryListModel& model_;
    HistoryRowDelegate* delegate_;
    int laidOutWidth_ = -1;
    // While the rows are laid out: the style option of the layout's start, which Qt would
    // otherwise build again for every row it measures.
    std::optional<QStyleOptionViewItem> layoutOption_;
};

}  // namespace korvane
