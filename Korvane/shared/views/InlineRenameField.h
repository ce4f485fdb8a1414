#pragma once

#include <QLineEdit>

#include "Korvane/shared/InlineRenameModel.h"

namespace korvane {

// A name edited in place: draws an InlineRenameModel, committing on Return and when the field
// loses the focus.
class InlineRenameField : public QLineEdit {
    Q_OBJECT

  public:
    // `title` is the field's placeholder and accessible name.
    InlineRenameField(const QString& title, InlineRenameModel::NameReader name,
                      InlineRenameModel::NameWriter setName, QWidget* parent = nullptr);

    InlineRenameModel& model() { return model_; }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    InlineRenameModel model_;
};

}  // namespace korvane
