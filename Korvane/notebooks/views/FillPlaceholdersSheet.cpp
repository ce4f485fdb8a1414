#include "Korvane/notebooks/views/FillPlaceholdersSheet.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "Korvane/shared/views/SourceCodeTextView.h"

namespace korvane {

namespace {

constexpr int sheetMinimumWidth = 420;
constexpr int formMinimumHeight = 80;
// The preview shows this many lines at most and scrolls to the rest: a long command then costs
// each keystroke what the lines in sight cost.
constexpr int previewMaximumLines = 10;

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

FillPlaceholdersSheet::FillPlaceholdersSheet(const QString& commandTemplate,
                                             const std::map<std::string, std::string>& placeholders,
                                             QWidget* parent)
    : QDialog(parent),
      model_(commandTemplate, placeholders),
      preview_(new SourceCodeTextView(QString(), FillPlaceholdersModel::emptyCommandText(),
                                      Clock::system(), this)),
      cancel_(new QPushButton(tr("Cancel"), this)),
      copy_(new QPushButton(tr("Copy"), this)),
      //: Fill In Placeholders sheet: lets Copy take a command whose placeholders are not all
      //: filled in
      allowEmpty_(new QCheckBox(tr("Copy with empty values"), this)) {
    setWindowTitle(FillPlaceholdersModel::title());
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(sheetMinimumWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto* title = plainLabel(FillPlaceholdersModel::title(), this);
    QFont headline = title->font();
    headline.setBold(true);
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    title->setFont(headline);
    layout->addWidget(title);

    // The names are the user's own: shown verbatim, never translated or read as markup.
    auto* formArea = new QWidget(this);
    formArea->setMinimumHeight(formMinimumHeight);
    auto* form = new QFormLayout(formArea);
    form->setContentsMargins(0, 0, 0, 0);
    for (const QString& name : model_.names()) {
        auto* field = new QLineEdit(model_.value(name), formArea);
        field->setAccessibleName(name);
        connect(field, &QLineEdit::textEdited, this,
                [this, name](const QString& text) { model_.setValue(name, text); });
        form->addRow(plainLabel(name, formArea), field);
        fields_.push_back(field);
    }
    layout->addWidget(formArea);

    auto* previewBox = new QVBoxLayout;
    previewBox->setSpacing(4);
    auto* caption = plainLabel(tr("Preview"), this);
    QFont small = caption->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption->setFont(small);
    caption->setForegroundRole(QPalette::PlaceholderText);
    previewBox->addWidget(caption);
    // Capped before it is given the command: uncapped, its height is the whole text's.
    preview_->setMaximumLines(previewMaximumLines);
    preview_->setText(model_.filledCommand());
    previewBox->addWidget(preview_);
    layout->addLayout(previewBox);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(allowEmpty_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(copy_);
    layout->addLayout(buttons);
    // Return anywhere in the sheet copies; Escape is the dialog's own reject.
    cancel_->setAutoDefault(false);
    copy_->setAutoDefault(true);
    copy_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(copy_, &QPushButton::clicked, this, &FillPlaceholdersSheet::copy);
    connect(&model_, &FillPlaceholdersModel::filledCommandChanged, this, [this] {
        preview_->setText(model_.filledCommand());
        showCopyState();
    });
    connect(allowEmpty_, &QCheckBox::toggled, this, &FillPlaceholdersSheet::showCopyState);
    showCopyState();
    // The caret waits where a value is missing; with every value given, in the first field.
    const auto empty = std::find_if(fields_.begin(), fields_.end(),
                                    [](const QLineEdit* field) { return field->text().isEmpty(); });
    if (empty != fields_.end()) {
        (*empty)->setFocus();
    } else if (!fields_.empty()) {
        fields_.front()->setFocus();
    }
}

FillPlaceholdersSheet* FillPlaceholdersSheet::present(
    const QString& commandTemplate, const std::map<std::string, std::string>& placeholders,
    QWidget* parent) {
    auto* sheet = new FillPlaceholdersSheet(commandTemplate, placeholders, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void FillPlaceholdersSheet::showCopyState() {
    const bool empty = model_.hasEmptyValue();
    allowEmpty_->setVisible(empty);
    copy_->setEnabled(!empty || allowEmpty_->isChecked());
    // The preview's own button copies by the same rule.
    preview_->copyButton()->setEnabled(copy_->isEnabled());
}

void FillPlaceholdersSheet::copy() {
    if (!copy_->isEnabled()) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(model_.filledCommand());
    accept();
}

}  // namespace korvane
