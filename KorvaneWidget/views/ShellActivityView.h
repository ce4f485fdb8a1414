#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "KorvaneWidget/ShellActivityEntry.h"
#include "KorvaneWidget/WidgetFamily.h"
#include "KorvaneWidget/views/EndElidedLabel.h"

namespace korvane {

class ShellActivityChart;

// Draws one entry in the small family (today's summary) or the medium one (the summary beside
// the most used program and the chart of the last seven days). It keeps no state besides what
// it shows and does one thing on its own: a click, Enter or Space opens the application with
// an empty search ("kovo://?search=") through the desktop, and says so in a message box when
// the desktop cannot.
class ShellActivityView : public QWidget {
    Q_OBJECT

  public:
    explicit ShellActivityView(QWidget* parent = nullptr);

    void setEntry(const ShellActivityEntry& entry);
    void setFamily(WidgetFamily family);
    WidgetFamily family() const { return family_; }

    // The parts a user sees, for tests.
    QLabel* heading() const { return heading_; }
    QLabel* count() const { return count_; }
    QWidget* successRow() const { return successRow_; }
    QLabel* successRate() const { return successRate_; }
    QWidget* streakRow() const { return streakRow_; }
    QLabel* streak() const { return streak_; }
    QWidget* chartColumn() const { return chartColumn_; }
    QWidget* programRow() const { return programRow_; }
    EndElidedLabel* program() const { return program_; }
    ShellActivityChart* chart() const { return chart_; }
    // The message that the desktop could not open the application; none when none shows.
    QMessageBox* openFailure() const { return openFailure_; }

  signals:
    // The user dragged the widget to `position` (the window's new top-left corner).
    void moved(QPoint position);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void openApplication();
    // Says that the desktop could not open the application, and why (`reason`, the system's
    // words).
    void tellOpenFailure(const QString& reason);
    void fitCount();

    WidgetFamily family_ = WidgetFamily::small;
    QPointer<QMessageBox> openFailure_;
    QLabel* heading_;
    QLabel* count_;
    QWidget* successRow_;
    QLabel* successRate_;
    QWidget* streakRow_;
    QLabel* streak_;
    QWidget* chartColumn_;
    QWidget* programRow_;
    EndElidedLabel* program_;
    ShellActivityChart* chart_;
    std::optional<QPoint> pressPosition_;  // global, while the button is down
    QPoint windowStart_;
    bool dragging_ = false;
};

}  // namespace korvane
