#pragma once

#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <array>
#include <functional>
#include <optional>

#include "Korvane/inspector/CommandInspectorModel.h"
#include "Korvane/inspector/HistoryItemActions.h"
#include "Korvane/shared/views/SourceCodeTextView.h"

namespace korvane {

class MiddleElidedLabel;

// The inspector column of the History page for one run: the command in a copyable block,
// the Details of the shown run, All Runs and Recent Runs of its command, and the actions. It
// draws its model and hands every action to the page through `actions`.
class CommandInspector : public QScrollArea {
    Q_OBJECT

  public:
    // `search` and `clock` must outlive the inspector.
    CommandInspector(SearchViewModel& search, HistoryItemActions actions,
                     Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~CommandInspector() override;

    CommandInspectorModel& model() { return model_; }
    // Shows "Explain Command…", which hands the shown command to `explain`; none hides it.
    void setExplainCommand(std::function<void(const QString&)> explain);
    // Shows "Add to Notebook", which hands the shown command to `add`; none hides it.
    void setAddToNotebook(std::function<void(const std::vector<std::string>&)> add);

    SourceCodeTextView* commandBlock() const { return commandBlock_; }
    // The value label of a Details row, and its second line.
    QLabel* detailValue(CommandInspectorModel::DetailRow::Kind kind) const;
    QLabel* detailLine(CommandInspectorModel::DetailRow::Kind kind) const;
    bool isDetailRowShown(CommandInspectorModel::DetailRow::Kind kind) const;
    QToolButton* directoryFilterButton() const { return directoryFilter_; }
    QToolButton* sessionFilterButton() const { return sessionFilter_; }
    QWidget* allRunsSection() const { return allRuns_; }
    QFormLayout* allRunsForm() const { return allRunsForm_; }
    QWidget* recentRunsSection() const { return recentRuns_; }
    QListWidget* recentRunsList() const { return recentList_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* explainButton() const { return explain_; }
    QPushButton* notebookButton() const { return notebook_; }
    QPushButton* deleteButton() const { return delete_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void showRun();
    void showRunStats();
    void markShownRun();
    void takePick(int row);
    // Makes every recent run as wide as the list shows it now.
    void fitRecentRows();
    // Wakes when the shown run's relative date reads otherwise, while the inspector is shown.
    void keepAgeCurrent();

    CommandInspectorModel model_;
    Clock& clock_;
    // When the pending wake for the relative date is due; none: no wake counts.
    std::optional<Clock::MonotonicTime> ageWake_;
    HistoryItemActions actions_;
    SourceCodeTextView* commandBlock_;
    QFormLayout* detailsForm_;
    struct DetailWidgets {
        QLabel* value = nullptr;
        QLabel* line = nullptr;
    };
    std::array<DetailWidgets, 7> details_;
    QToolButton* directoryFilter_;
    QToolButton* sessionFilter_;
    QWidget* allRuns_;
    QFormLayout* allRunsForm_;
    QWidget* recentRuns_;
    QListWidget* recentList_;
    QPushButton* copy_;
    QPushButton* explain_;
    QPushButton* notebook_;
    QPushButton* delete_;
    std::vector<std::string> recentIDs_;
    bool markingRun_ = false;
};

}  // namespace korvane
