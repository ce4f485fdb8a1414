#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <string>
#include <vector>

#include "Korvane/notebooks/FillPlaceholdersModel.h"

namespace korvane {

class SourceCodeTextView;

// The window-modal sheet of "Fill & Copy…": one field per placeholder of a command, the
// filled command below as the user types, and Copy (Return) that puts it on the clipboard,
// or Cancel (Escape). While a value is empty, Copy waits until the user fills it or confirms
// with "Copy with empty values": the filled command would be a different one. Draws a
// FillPlaceholdersModel.
class FillPlaceholdersSheet : public QDialog {
    Q_OBJECT

  public:
    FillPlaceholdersSheet(const QString& commandTemplate,
                          const std::map<std::string, std::string>& placeholders,
                          QWidget* parent = nullptr);

    // Opens a sheet over `parent`'s window that deletes itself when closed.
    static FillPlaceholdersSheet* present(const QString& commandTemplate,
                                          const std::map<std::string, std::string>& placeholders,
                                          QWidget* parent);

    FillPlaceholdersModel& model() { return model_; }
    // In the order of the placeholders' names.
    const std::vector<QLineEdit*>& fields() const { return fields_; }
    SourceCodeTextView* preview() const { return preview_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Shown while a value is empty; checked, it lets Copy take the command as it is.
    QCheckBox* allowEmptyValues() const { return allowEmpty_; }

  private:
    void copy();
    void showCopyState();

    FillPlaceholdersModel model_;
    std::vector<QLineEdit*> fields_;
    SourceCodeTextView* preview_;
    QPushButton* cancel_;
    QPushButton* copy_;
    QCheckBox* allowEmpty_;
};

}  // namespace korvane
