#include "Korvane/shell/views/SearchField.h"

#include <QKeyEvent>
#include <QListWidgetItem>
#include <QToolButton>
#include <memory>

#include "Korvane/shared/views/Icons.h"

namespace korvane {

SearchField::SearchField(SearchFieldModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      chipLayout_(new QHBoxLayout),
      edit_(new QLineEdit(this)),
      suggestions_(new QListWidget(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(2);
    layout->addLayout(chipLayout_);
    layout->addWidget(edit_, 1);

    edit_->setClearButtonEnabled(true);
    edit_->setMinimumWidth(220);
    edit_->setAccessibleName(tr("Search"));
    edit_->installEventFilter(this);

    // A list that floats under the field, closed by a click elsewhere or Escape.
    suggestions_->setWindowFlags(Qt::Popup);
    suggestions_->setAccessibleName(tr("Suggestions"));
    suggestions_->installEventFilter(this);
    connect(suggestions_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { pickSuggestion(suggestions_->row(item)); });

    connect(edit_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setText(text); });
    // The clear button empties the text without a textEdited.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty() && !model_.text().isEmpty()) {
            model_.setText(text);
        }
    });
    connect(&model_, &SearchFieldModel::changed, this, &SearchField::present);
    connect(&model_, &SearchFieldModel::focusRequested, this, &SearchField::focusRequested);
    present();
}

QList<QWidget*> SearchField::chips() const {
    QList<QWidget*> found;
    for (int index = 0; index < chipLayout_->count(); ++index) {
        if (QWidget* chip = chipLayout_->itemAt(index)->widget()) {
            found.append(chip);
        }
    }
    return found;
}

void SearchField::present() {
    if (edit_->text() != model_.text()) {
        edit_->setText(model_.text());
    }
    edit_->setPlaceholderText(model_.prompt());

    const auto tokens = model_.tokens();
    if (tokens.size() != shownTokens_.size() ||
        !std::equal(tokens.begin(), tokens.end(), shownTokens_.begin(),
                    [](const auto& a, const auto& b) { return a == b && a.label == b.label; })) {
        shownTokens_ = tokens;
        while (QLayoutItem* taken = chipLayout_->takeAt(0)) {
            const std::unique_ptr<QLayoutItem> item(taken);
            if (QWidget* chip = item->widget()) {
                chip->hide();
                chip->deleteLater();
            }
        }
        for (size_t position = 0; position < tokens.size(); ++position) {
            auto* chip = new QToolButton(this);
            chip->setText(tokens[position].label + QStringLiteral("  ×"));
            if (!tokens[position].icon.isEmpty()) {
                chip->setIcon(icons::named(tokens[position].icon));
                chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            }
            chip->setAutoRaise(false);
            //: Accessible name of a filter chip's remove button; %1 is the chip's title
            chip->setAccessibleName(tr("Remove %1").arg(tokens[position].label));
            chip->setToolTip(chip->accessibleName().toHtmlEscaped());
            connect(chip, &QToolButton::clicked, this,
                    [this, position] { removeToken(static_cast<int>(position)); });
            chipLayout_->addWidget(chip);
        }
    }
}

void SearchField::focusRequested() {
    // With the toolbar hidden the field is not visible, and the page's own popup answers.
    if (!edit_->isVisible()) {
        return;
    }
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

void SearchField::openSuggestions() {
    const auto suggestions = model_.suggestedTokens();
    if (suggestions.empty()) {
        return;
    }
    suggestions_->clear();
    for (const auto& suggestion : suggestions) {
        suggestions_->addItem(new QListWidgetItem(icons::named(suggestion.icon), suggestion.label));
    }
    suggestions_->setCurrentRow(0);
    const QPoint below = edit_->mapToGlobal(QPoint(0, edit_->height()));
    suggestions_->setGeometry(
        below.x(), below.y(), edit_->width(),
        std::min(240, suggestions_->sizeHintForRow(0) * static_cast<int>(suggestions.size()) + 8));
    suggestions_->show();
    suggestions_->setFocus();
}

void SearchField::pickSuggestion(int row) {
    const auto suggestions = model_.suggestedTokens();
    suggestions_->hide();
    edit_->setFocus();
    if (row < 0 || row >= static_cast<int>(suggestions.size())) {
        return;
    }
    auto tokens = model_.tokens();
    tokens.push_back(suggestions[static_cast<size_t>(row)]);
    model_.setTokens(tokens);
}

void SearchField::removeToken(int position) {
    auto tokens = model_.tokens();
    if (position < 0 || position >= static_cast<int>(tokens.size())) {
        return;
    }
    tokens.erase(tokens.begin() + position);
    model_.setTokens(tokens);
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == edit_) {
        if (key->key() == Qt::Key_Down) {
            openSuggestions();
            return true;
        }
        if (key->key() == Qt::Key_Backspace && edit_->cursorPosition() == 0 &&
            !edit_->hasSelectedText() && !model_.tokens().empty()) {
            removeToken(static_cast<int>(model_.tokens().size()) - 1);
            return true;
        }
    } else if (watched == suggestions_) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pickSuggestion(suggestions_->currentRow());
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            suggestions_->hide();
            edit_->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace korvane
