/*
 * Shows a notebook's placeholders as one section each (a header, Name and Value fields and a
 * Delete button), along with a tip, buttons for the names the commands use, and Add Placeholder.
 * PlaceholdersModel holds the data: its signals rebuild the sections, refresh the field text and
 * rebuild the missing-name buttons, and edits, deletes and adds go straight back to it. sections_
 * maps placeholder ids to their widgets, and order_ keeps the display order. The view filters its
 * fields' focus to begin and end typing runs in the store, and it leaves Undo and Redo to the
 * window.
 */
#include "Korvane/notebooks/views/PlaceholdersView.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

#include "Korvane/notebooks/views/FieldText.h"

namespace korvane {

namespace {

// Dynamic properties on each field: the placeholder's id and whether the field edits the name or
// the value. eventFilter reads them back.
constexpr const char* placeholderIdProperty = "placeholderId";
constexpr const char* attributeProperty = "placeholderAttribute";

// Plain text only, so no label text is ever read as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The same 85% scale as the list's small font.
void setSmallFont(QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    widget->setFont(font);
}

}  // namespace

PlaceholdersView::PlaceholdersView(NotebookStore& store, std::shared_ptr<Notebook> notebook,
                                   TipsStore* tips, QWidget* parent)
    : QWidget(parent),
      model_(store, std::move(notebook)),
      tipModel_(tips),
      tip_(nullptr),
      scroll_(new QScrollArea(this)),
      sectionsLayout_(nullptr),
      add_(nullptr),
      missing_(nullptr),
      missingLayout_(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 0);
    layout->setSpacing(8);
    auto* title = plainLabel(tr("Placeholders"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    tip_ = makeTip();
    layout->addWidget(tip_);

    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 10);
    contentLayout->setSpacing(12);
    sectionsLayout_ = new QVBoxLayout;
    sectionsLayout_->setContentsMargins(0, 0, 0, 0);
    sectionsLayout_->setSpacing(12);
    contentLayout->addLayout(sectionsLayout_);
    missing_ = new QWidget(content);
    missingLayout_ = new QVBoxLayout(missing_);
    missingLayout_->setContentsMargins(0, 0, 0, 0);
    missingLayout_->setSpacing(4);
    //: Above the buttons that add the placeholders that the notebook's commands use
    auto* missingTitle = plainLabel(tr("Used in the commands:"), missing_);
    missingTitle->setForegroundRole(QPalette::PlaceholderText);
    setSmallFont(missingTitle);
    missingLayout_->addWidget(missingTitle);
    contentLayout->addWidget(missing_);
    add_ = new QPushButton(tr("Add Placeholder"), content);
    setSmallFont(add_);
    contentLayout->addWidget(add_, 0, Qt::AlignHCenter);
    contentLayout->addStretch(1);
    // A resizable widget follows the scroll area's width, and with no horizontal bar the content
    // never scrolls sideways.
    scroll_->setWidget(content);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll_, 1);

    connect(add_, &QPushButton::clicked, this, [this] { model_.addPlaceholder(); });
    connect(&model_, &PlaceholdersModel::placeholdersChanged, this,
            &PlaceholdersView::showSections);
    connect(&model_, &PlaceholdersModel::valuesChanged, this, &PlaceholdersView::showValues);
    connect(&model_, &PlaceholdersModel::missingNamesChanged, this,
            &PlaceholdersView::showMissingNames);
    connect(&tipModel_, &PlaceholderTip::shownChanged, this,
            [this] { tip_->setVisible(tipModel_.isShown()); });
    // Fills the view once; showSections also fills in the values.
    showSections();
    showMissingNames();
}

PlaceholdersView::~PlaceholdersView() {
    // Runs while the sections' widgets still exist as children of the view.
    for (const auto& [id, shown] : sections_) {
        // A field that still has the caret ends its run of keystrokes; the fields' focus
        // events must not reach this half-destroyed view.
        if (shown.widgets.name->hasFocus() || shown.widgets.value->hasFocus()) {
            model_.store().endTyping();
        }
        shown.widgets.name->removeEventFilter(this);
        shown.widgets.value->removeEventFilter(this);
    }
}

// Builds the dismissible tip. The close button asks tipModel_ to close, and the shownChanged
// connection then hides the frame.
QWidget* PlaceholdersView::makeTip() {
    auto* tip = new QFrame(this);
    tip->setFrameShape(QFrame::StyledPanel);
    tip->setAccessibleName(PlaceholderTip::title());
    auto* layout = new QGridLayout(tip);
    auto* title = plainLabel(PlaceholderTip::title(), tip);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* close = new QToolButton(tip);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    //: Accessible name of the close button of the placeholders tip
    close->setAccessibleName(tr("Close Tip"));
    close->setToolTip(tr("Close Tip"));
    auto* message = plainLabel(PlaceholderTip::message(), tip);
    message->setWordWrap(true);
    layout->addWidget(title, 0, 0);
    layout->addWidget(close, 0, 1, Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(message, 1, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    connect(close, &QToolButton::clicked, this, [this] { tipModel_.close(); });
    tip->setVisible(tipModel_.isShown());
    return tip;
}

// Builds the widgets for one placeholder; showSections stores and places the frame. The lambdas
// capture the id by value, so each field writes to its own placeholder wherever the section moves.
// textEdited fires only for the user's edits, not for text set in code, so showValues does not
// echo back into the model.
PlaceholdersView::Shown PlaceholdersView::makeSection(const std::string& id) {
    Shown shown;
    shown.frame = new QFrame;
    auto* layout = new QVBoxLayout(shown.frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // The user's own text, verbatim: never read as markup.
    shown.widgets.header = plainLabel(QString(), shown.frame);
    shown.widgets.header->setWordWrap(true);
    shown.widgets.header->setForegroundRole(QPalette::PlaceholderText);
    setSmallFont(shown.widgets.header);
    layout->addWidget(shown.widgets.header);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    shown.widgets.name = new QLineEdit(shown.frame);
    shown.widgets.value = new QLineEdit(shown.frame);
    shown.widgets.name->setAccessibleName(tr("Name"));
    shown.widgets.value->setAccessibleName(tr("Value"));
    form->addRow(tr("Name"), shown.widgets.name);
    form->addRow(tr("Value"), shown.widgets.value);
    layout->addLayout(form);
    shown.widgets.remove = new QPushButton(tr("Delete"), shown.frame);
    setSmallFont(shown.widgets.remove);
    layout->addWidget(shown.widgets.remove, 0, Qt::AlignLeft);

    const QString key = QString::fromStdString(id);
    for (auto* field : {shown.widgets.name, shown.widgets.value}) {
        field->setProperty(placeholderIdProperty, key);
        field->installEventFilter(this);
    }
    shown.widgets.name->setProperty(attributeProperty, QStringLiteral("name"));
    shown.widgets.value->setProperty(attributeProperty, QStringLiteral("value"));
    connect(shown.widgets.name, &QLineEdit::textEdited, this,
            [this, id](const QString& text) { model_.setName(id, text); });
    connect(shown.widgets.value, &QLineEdit::textEdited, this,
            [this, id](const QString& text) { model_.setValue(id, text); });
    connect(shown.widgets.remove, &QPushButton::clicked, this,
            [this, id] { model_.deletePlaceholder(id); });
    return shown;
}

// Brings the sections in line with the model's order in three steps. Sections whose id is gone are
// dropped, new ids get sections, and then each frame is reinserted at its index. Existing sections
// keep their widgets, so a field being typed in keeps its focus and caret when the list reorders.
void PlaceholdersView::showSections() {
    std::vector<std::string> order;
    for (const auto& placeholder : model_.placeholders()) {
        order.push_back(placeholder->id());
    }
    for (auto it = sections_.begin(); it != sections_.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            // A removed section that holds the focus ends its typing run here, before its widgets
            // go.
            if (it->second.widgets.name->hasFocus() || it->second.widgets.value->hasFocus()) {
                model_.store().endTyping();
            }
            // The section's Delete button may be the one being clicked: it goes later.
            sectionsLayout_->removeWidget(it->second.frame);
            it->second.frame->hide();
            it->second.frame->deleteLater();
            it = sections_.erase(it);
        } else {
            ++it;
        }
    }
    for (size_t i = 0; i < order.size(); ++i) {
        auto found = sections_.find(order[i]);
        if (found == sections_.end()) {
            found = sections_.emplace(order[i], makeSection(order[i])).first;
        } else {
            // Removing and reinserting at i moves an existing frame into place. For example,
            // frames [a, b] with order [b, a]: b is inserted at 0, then a at 1.
            sectionsLayout_->removeWidget(found->second.frame);
        }
        sectionsLayout_->insertWidget(static_cast<int>(i), found->second.frame);
        found->second.frame->show();
    }
    order_ = std::move(order);
    // Values are refreshed after the layout. Then, if a placeholder was just added from a
    // missing-name button and its section now exists, its value field gets the focus.
    showValues();
    focusValue();
}

// focusValueOf_ is consumed only once its section exists; until then it waits for the next
// showSections. The caret goes to the end of the value, with nothing selected.
void PlaceholdersView::focusValue() {
    const auto found = sections_.find(focusValueOf_);
    if (found == sections_.end()) {
        return;
    }
    focusValueOf_.clear();
    QLineEdit* value = found->second.widgets.value;
    value->setFocus(Qt::OtherFocusReason);
    value->deselect();
    value->end(false);
    scroll_->ensureWidgetVisible(value);
}

void PlaceholdersView::showValues() {
    for (const auto& [id, shown] : sections_) {
        // Skips a section whose placeholder is gone.
        const auto placeholder = model_.placeholder(id);
        if (!placeholder) {
            continue;
        }
        shown.widgets.header->setText(PlaceholdersModel::header(*placeholder));
        const QString name = QString::fromStdString(placeholder->name());
        const QString value = QString::fromStdString(placeholder->value());
        // Only a change made elsewhere (undo, another window) rewrites a field.
        showFieldText(*shown.widgets.name, name);
        showFieldText(*shown.widgets.value, value);
    }
}

void PlaceholdersView::showMissingNames() {
    // Rebuilds the buttons from scratch on every change.
    for (QPushButton* button : missingButtons_) {
        // The button may be the one being clicked: it goes later.
        missingLayout_->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    missingButtons_.clear();
    const QStringList names = model_.missingNames();
    for (const QString& name : names) {
        auto* button = new QPushButton(QStringLiteral("{{%1}}").arg(name), missing_);
        //: Accessible name of the button that adds a placeholder that the commands use; %1 is
        //: its name
        button->setAccessibleName(tr("Add Placeholder %1").arg(name));
        setSmallFont(button);
        connect(button, &QPushButton::clicked, this, [this, name] {
            // The caret goes where the user types next: the new placeholder's Value. The
            // clicked button goes away, and the focus would fall to the first field.
            focusValueOf_ = model_.addPlaceholder(name);
            focusValue();
        });
        missingLayout_->addWidget(button, 0, Qt::AlignLeft);
        missingButtons_.push_back(button);
    }
    // Hides the whole group, title included, when no names are missing.
    missing_->setVisible(!names.isEmpty());
}

// A position out of range gives an empty Section.
PlaceholdersView::Section PlaceholdersView::section(int position) const {
    if (position < 0 || position >= sectionCount()) {
        return {};
    }
    return sections_.at(order_[static_cast<size_t>(position)]).widgets;
}

bool PlaceholdersView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Undo and Redo are the window's (the store's steps), not the field's own.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            // Ignoring the override and consuming it stops the line edit from claiming the key, so
            // the shortcut reaches the window's Undo or Redo.
            event->ignore();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Only fields made by makeSection carry an id. When the id names no placeholder, typing is
        // neither begun nor ended.
        const auto id = watched->property(placeholderIdProperty).toString().toStdString();
        if (const auto placeholder = model_.placeholder(id)) {
            if (event->type() == QEvent::FocusIn) {
                // Keystrokes into one field are one undo step until the caret leaves it.
                model_.store().beginTyping(
                    *placeholder, watched->property(attributeProperty).toString().toStdString());
            } else {
                // Leaving either field, name or value, ends the current run.
                model_.store().endTyping();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace korvane
