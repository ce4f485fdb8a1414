#include "Korvane/shell/views/SearchField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidgetItem>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <algorithm>
#include <memory>

#include "Korvane/shared/views/Icons.h"
#include "Korvane/shell/views/FilterChip.h"
#include "KorvaneQtSupport/PlainToolTip.h"

namespace korvane {

SearchField::SearchField(SearchFieldModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      chipLayout_(new QHBoxLayout),
      edit_(new QLineEdit(this)),
      editing_(new VisibleTextEditing(*edit_)),
      suggestions_(new QListWidget(this)),
      outsidePress_(*suggestions_, *edit_) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    chipLayout_->setContentsMargins(0, 0, 0, 0);
    chipLayout_->setSpacing(2);
    layout->addLayout(chipLayout_);
    layout->addWidget(edit_, 1);

    edit_->setClearButtonEnabled(true);
    edit_->setMinimumWidth(editMinimumWidth);
    edit_->setAccessibleName(tr("Search"));
    edit_->installEventFilter(this);

    // A list that floats under the field and never takes the mouse or the keyboard: the keys
    // stay with the field, which moves through the list for them, and a click elsewhere closes
    // it and still does what it was aimed at (a popup would take that click for itself).
    suggestions_->setWindowFlags(Qt::ToolTip);
    suggestions_->setAttribute(Qt::WA_ShowWithoutActivating);
    suggestions_->setFocusPolicy(Qt::NoFocus);
    suggestions_->setAccessibleName(tr("Suggestions"));
    // A deep directory is cut in the middle, keeping its root and its last folders in view.
    suggestions_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    suggestions_->setTextElideMode(Qt::ElideMiddle);
    const int iconSide = suggestions_->style()->pixelMetric(QStyle::PM_SmallIconSize);
    suggestions_->setIconSize(QSize(iconSide, iconSide));
    suggestions_->installEventFilter(this);
    suggestions_->viewport()->installEventFilter(this);
    connect(suggestions_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { pickSuggestion(suggestions_->row(item)); });

    // Every change of the user's, the clear button's too.
    connect(editing_, &VisibleTextEditing::textEdited, this, [this](const QString& text) {
        model_.setText(text);
        suggestWhileTyping();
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
    editing_->setText(model_.text());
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
            const auto& token = tokens[position];
            auto* chip = new FilterChip(
                token.label, token.icon.isEmpty() ? QIcon() : icons::named(token.icon), this);
            connect(chip, &FilterChip::removeRequested, this,
                    [this, position] { removeToken(static_cast<int>(position)); });
            chipLayout_->addWidget(chip);
        }
        // The toolbar places its items by their sizes: it lays them out again, so that a
        // field it moved into its overflow menu comes back once the chips leave room.
        updateGeometry();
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
    suggestingTyped_ = false;
    showSuggestions(model_.suggestedTokens());
    if (suggestions_->isVisible()) {
        suggestions_->setCurrentRow(0);
    }
}

QString SearchField::typedWord() const {
    const QString text = edit_->text();
    if (edit_->cursorPosition() != text.size()) {
        return {};
    }
    return text.mid(text.lastIndexOf(QLatin1Char(' ')) + 1);
}

void SearchField::suggestWhileTyping() {
    const QString word = typedWord();
    std::vector<SearchFieldToken> matching;
    // One letter begins too many words to be taken for a filter.
    if (word.size() >= 2) {
        for (const auto& suggestion : model_.suggestedTokens()) {
            const auto words = suggestion.label.split(
                QRegularExpression(QStringLiteral("[\\s:/]+")), Qt::SkipEmptyParts);
            if (std::any_of(words.begin(), words.end(), [&word](const QString& labelWord) {
                    return labelWord.startsWith(word, Qt::CaseInsensitive);
                })) {
                matching.push_back(suggestion);
            }
        }
    }
    suggestingTyped_ = true;
    showSuggestions(matching);
}

void SearchField::showSuggestions(const std::vector<SearchFieldToken>& suggestions) {
    shownSuggestions_ = suggestions;
    if (suggestions.empty()) {
        suggestions_->hide();
        return;
    }
    suggestions_->clear();
    // Every row draws its icon into a slot of one size, an empty one where its kind has
    // none (or the theme lacks it), so that the texts line up.
    const QSize iconSize = suggestions_->iconSize();
    const qreal ratio = suggestions_->devicePixelRatioF();
    for (const auto& suggestion : suggestions) {
        QPixmap slot(iconSize * ratio);
        slot.setDevicePixelRatio(ratio);
        slot.fill(Qt::transparent);
        {
            QPainter painter(&slot);
            icons::named(suggestion.icon).paint(&painter, QRect(QPoint(0, 0), iconSize));
        }
        auto* item = new QListWidgetItem(QIcon(slot), suggestion.label);
        item->setToolTip(plainToolTip(suggestion.label));
        item->setData(Qt::AccessibleDescriptionRole, suggestion.label);
        suggestions_->addItem(item);
    }
    suggestions_->setCurrentRow(-1);
    const QPoint below = edit_->mapToGlobal(QPoint(0, edit_->height()));
    suggestions_->setGeometry(
        below.x(), below.y(), edit_->width(),
        std::min(240, suggestions_->sizeHintForRow(0) * static_cast<int>(suggestions.size()) + 8));
    suggestions_->show();
    fitSuggestionRows();
}

void SearchField::pickSuggestion(int row) {
    const auto suggestions = shownSuggestions_;
    const bool typed = suggestingTyped_;
    suggestions_->hide();
    edit_->setFocus();
    if (row < 0 || row >= static_cast<int>(suggestions.size())) {
        return;
    }
    if (typed) {
        // The typed word asked for the filter; it does not stay behind as search text.
        model_.setText(editing_->text(0, edit_->text().size() - typedWord().size()).trimmed());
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

void SearchField::fitSuggestionRows() {
    // As wide as the list shows them: a row as wide as its text would make the list scroll
    // sideways rather than cut the text.
    const int width = suggestions_->viewport()->width();
    for (int row = 0; row < suggestions_->count(); ++row) {
        QListWidgetItem* item = suggestions_->item(row);
        item->setSizeHint(QSize(width, suggestions_->sizeHintForRow(row)));
    }
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == suggestions_->viewport() && event->type() == QEvent::Resize) {
        fitSuggestionRows();
    } else if (watched == suggestions_ && event->type() == QEvent::Show) {
        qApp->installEventFilter(&outsidePress_);
    } else if (watched == suggestions_ && event->type() == QEvent::Hide) {
        qApp->removeEventFilter(&outsidePress_);
    } else if (watched == edit_ &&
               (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)) {
        // The list floats above every window: it goes when the field stops taking the keys.
        suggestions_->hide();
    } else if (watched == edit_ && event->type() == QEvent::KeyPress) {
        return editKeyPressed(static_cast<QKeyEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

bool SearchField::editKeyPressed(QKeyEvent* key) {
    if (suggestions_->isVisible()) {
        switch (key->key()) {
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                QApplication::sendEvent(suggestions_, key);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (suggestions_->currentRow() < 0) {
                    // Nothing chosen: Return belongs to the field.
                    suggestions_->hide();
                    return false;
                }
                pickSuggestion(suggestions_->currentRow());
                return true;
            case Qt::Key_Escape:
                suggestions_->hide();
                return true;
            default:
                break;
        }
    }
    if (key->key() == Qt::Key_Down) {
        openSuggestions();
        return true;
    }
    if (key->key() == Qt::Key_Backspace && edit_->cursorPosition() == 0 &&
        !edit_->hasSelectedText() && !model_.tokens().empty()) {
        removeToken(static_cast<int>(model_.tokens().size()) - 1);
        return true;
    }
    return false;
}

}  // namespace korvane
