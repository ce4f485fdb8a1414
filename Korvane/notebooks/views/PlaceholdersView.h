#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "Korvane/notebooks/PlaceholderTip.h"
#include "Korvane/notebooks/PlaceholdersModel.h"

namespace korvane {

// The Placeholders inspector's content for one notebook: the title, the hint about the
// placeholder syntax, one section per placeholder (its "{{name}} → value" line, the Name and
// Value fields and Delete), one button per name that the commands use without a placeholder
// yet ("{{host}}", adding it) and Add Placeholder. Draws a PlaceholdersModel and forwards the
// user's actions to it.
class PlaceholdersView : public QWidget {
    Q_OBJECT

  public:
    // `tips` may be null; it must outlive the view.
    PlaceholdersView(NotebookStore& store, std::shared_ptr<Notebook> notebook, TipsStore* tips,
                     QWidget* parent = nullptr);
    ~PlaceholdersView() override;

    PlaceholdersModel& model() { return model_; }
    // The hint while it is shown.
    QWidget* tipView() const { return tip_; }
    QPushButton* addButton() const { return add_; }
    // The buttons that add the names the commands use, in the order of missingNames().
    const std::vector<QPushButton*>& missingNameButtons() const { return missingButtons_; }

    // The widgets of one placeholder's section, by position; null past the end.
    struct Section {
        QLabel* header = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* value = nullptr;
        QPushButton* remove = nullptr;
    };
    int sectionCount() const { return static_cast<int>(order_.size()); }
    Section section(int position) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Shown {
        QFrame* frame = nullptr;
        Section widgets;
    };

    QWidget* makeTip();
    Shown makeSection(const std::string& id);
    void showSections();
    void showValues();
    void showMissingNames();
    // Puts the caret into the Value of the placeholder focusValueOf_ once it is shown.
    void focusValue();

    PlaceholdersModel model_;
    PlaceholderTip tipModel_;
    QWidget* tip_;
    QScrollArea* scroll_;
    QVBoxLayout* sectionsLayout_;
    QPushButton* add_;
    QWidget* missing_;
    QVBoxLayout* missingLayout_;
    std::vector<QPushButton*> missingButtons_;
    std::map<std::string, Shown> sections_;
    std::vector<std::string> order_;
    std::string focusValueOf_;
};

}  // namespace korvane
