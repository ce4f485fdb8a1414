#pragma once

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <vector>

namespace korvane {

// A list that shows its first `collapsedCount` rows and, when it holds more, a "Show All"
// button that shows every row ("Show Less" folds it again). The expansion stays when the
// rows change.
class RankedList : public QWidget {
    Q_OBJECT

  public:
    explicit RankedList(int collapsedCount, QWidget* parent = nullptr);

    // Replaces the rows; the list takes ownership of them.
    void setRows(const std::vector<QWidget*>& rows);

    int visibleRowCount() const;
    bool isExpanded() const { return expanded_; }
    QPushButton& toggleButton() { return *button_; }

  private:
    void showRows();

    int collapsedCount_;
    bool expanded_ = false;
    std::vector<QWidget*> rows_;
    QVBoxLayout* rowLayout_;
    QPushButton* button_;
};

}  // namespace korvane
