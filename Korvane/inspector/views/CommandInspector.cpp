/*
 * Shows one command of History in a scrolling column: the command in a code block, a Details form,
 * statistics over all its runs, a list of its recent runs and action buttons. The widgets are
 * built once in the constructor. CommandInspectorModel then drives them through shownRunChanged,
 * where showRun refills the Details and buttons, and runStatsChanged, where showRunStats rebuilds
 * the statistics and the recent-run list. A pick in the list goes back to the model through
 * takePick, while markShownRun moves the selection to the shown run with markingRun_ set, so that
 * the move is not taken as a pick. The date's relative age is kept current by a clock wake
 * scheduled only while the inspector is visible.
 */
#include "Korvane/inspector/views/CommandInspector.h"

#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "Korvane/history/HistoryRowPresentation.h"
#include "Korvane/inspector/InspectorFormat.h"
#include "Korvane/inspector/views/MiddleElidedLabel.h"
#include "Korvane/shared/views/Icons.h"
#include "KorvaneQtSupport/VisibleText.h"

namespace korvane {

namespace {

using Kind = CommandInspectorModel::DetailRow::Kind;

// Success and failure use a fixed green or red, one shade for a dark window (lightness below 128
// of 255) and one for a light window. Secondary and tertiary are the window text at 62% and 40%
// opacity, and plain is the window text itself.
QColor styleColor(InspectorStyle style, const QPalette& palette) {
    QColor text = palette.color(QPalette::WindowText);
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    switch (style) {
        case InspectorStyle::success:
            return dark ? QColor(0x4c, 0xd9, 0x64) : QColor(0x1f, 0x8f, 0x3a);
        case InspectorStyle::failure:
            return dark ? QColor(0xff, 0x5c, 0x52) : QColor(0xd0, 0x21, 0x1b);
        case InspectorStyle::secondary:
            text.setAlphaF(0.62f);
            return text;
        case InspectorStyle::tertiary:
            text.setAlphaF(0.4f);
            return text;
        case InspectorStyle::plain:
            break;
    }
    return text;
}

void applyStyle(QLabel* label, InspectorStyle style) {
    QPalette palette = label->palette();
    // Dark or light is judged from the application palette, and the colour is set on both roles so
    // the label reads the same inside or outside the recent-runs list.
    const QColor color = styleColor(style, QGuiApplication::palette());
    palette.setColor(QPalette::WindowText, color);
    // A label inside a list (a recent run) takes the list's Base background and draws in its
    // Text role instead.
    palette.setColor(QPalette::Text, color);
    label->setPalette(palette);
}

// The system's fixed-width font at the size of the text around it.
QFont digitsFont(const QFont& around) {
    // Only the family changes; the point size is taken from the surrounding text so that exit
    // codes match their row.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(around.pointSizeF());
    return font;
}

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text keeps a value such as a directory or a command containing "<" shown as stored,
    // never read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

void makeSelectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus);
}

// Three lines, each shorter than the one above, in a circle: "filter by this".
QIcon filterIcon() {
    // A themed filter icon is preferred; otherwise the icon is drawn on a transparent 32 by 32
    // pixmap in the window's text colour.
    const QIcon themed = QIcon::fromTheme("view-filter");
    if (!themed.isNull()) {
        return themed;
    }
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    painter.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
    // A circle inset 3 pixels and three lines centred on x = 16, 14, 9 and 4 pixels long at y =
    // 11, 16 and 21.
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    painter.drawLine(QPointF(9, 11), QPointF(23, 11));
    painter.drawLine(QPointF(11.5, 16), QPointF(20.5, 16));
    painter.drawLine(QPointF(14, 21), QPointF(18, 21));
    return QIcon(pixmap);
}

QToolButton* filterButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(filterIcon());
    // As high as a line of text, so that the button never makes its row taller.
    const int side = std::max(parent->fontMetrics().height() + 2, 18);
    button->setIconSize(QSize(side - 2, side - 2));
    button->setFixedSize(side + 2, side);
    // The text is never drawn (icon only), but it serves as the tooltip and the accessible name.
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// A bold header over a form whose values sit at the trailing edge.
QWidget* section(const QString& header, QFormLayout*& form, QWidget* parent) {
    // form is an out-parameter through which the caller receives the form to fill; an empty header
    // leaves only the form in the box.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        auto* title = plainLabel(box);
        title->setText(header);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setAccessibleName(header);
        layout->addWidget(title);
    }
    form = new QFormLayout();
    // The form is indented 8 pixels under its header.
    form->setContentsMargins(8, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    layout->addLayout(form);
    return box;
}

QPushButton* actionButton(const QString& title, const QIcon& icon, QWidget* parent) {
    auto* button = new QPushButton(icon, title, parent);
    button->setFlat(true);
    // The style sheet left-aligns icon and title in the flat buttons so that the actions line up
    // as a list.
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 4px 6px; }"));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

}  // namespace

CommandInspector::CommandInspector(SearchViewModel& search, HistoryItemActions actions,
                                   Clock& clock, QWidget* parent)
    : QScrollArea(parent), model_(search, clock), clock_(clock), actions_(std::move(actions)) {
    // The content follows the column's width; with no horizontal scroll bar, long values wrap or
    // elide instead of widening it.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    //: Accessible name of the inspector column on the History page
    setAccessibleName(tr("Details"));

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(18);

    commandBlock_ = new SourceCodeTextView(QString(), std::nullopt, clock, content);
    // As in the list: a very long command scrolls in its block instead of pushing the details
    // out of sight.
    commandBlock_->setMaximumLines(HistoryRowPresentation::maximumCommandLines);
    layout->addWidget(commandBlock_);

    // Details: every row exists once and shows while the shown run has its value.
    QWidget* detailsSection = section(tr("Details"), detailsForm_, content);
    // details_ is filled by position here but read by Kind value later, and form rows are looked
    // up by Kind too, so the code relies on detailRows() listing every Kind once, in Kind order.
    const auto rows = model_.detailRows();
    for (size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        auto* field = new QWidget(detailsSection);
        auto* fieldLayout = new QHBoxLayout(field);
        fieldLayout->setContentsMargins(0, 0, 0, 0);
        fieldLayout->setSpacing(4);
        auto* lines = new QVBoxLayout();
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        QLabel* value = nullptr;
        switch (row.kind) {
            case Kind::workingDirectory:
            case Kind::machine:
                // Directory, machine and session take a MiddleElidedLabel, given 2, 2 and 1; every
                // other value is a wrapping plain label.
                value = new MiddleElidedLabel(2, field);
                break;
            case Kind::session:
                value = new MiddleElidedLabel(1, field);
                break;
            default:
                value = plainLabel(field);
                value->setWordWrap(true);
                break;
        }
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        if (row.selectable) {
            makeSelectable(value);
        }
        if (row.kind == Kind::exitCode) {
            value->setFont(digitsFont(value->font()));
        }
        lines->addWidget(value);
        // The line under each value holds the row's detail, such as the date's relative age;
        // showRun hides it while it is empty.
        QLabel* line = plainLabel(field);
        line->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->setWordWrap(true);
        applyStyle(line, InspectorStyle::secondary);
        lines->addWidget(line);
        fieldLayout->addLayout(lines, 1);
        if (row.kind == Kind::workingDirectory) {
            // Only the working-directory and session rows get a filter button; the tab order and
            // the clicked connections below use both pointers as set here.
            directoryFilter_ = filterButton(tr("Filter All by Selected Working Directory"), field);
            fieldLayout->addWidget(directoryFilter_, 0, Qt::AlignTop);
        } else if (row.kind == Kind::session) {
            sessionFilter_ = filterButton(tr("Filter All by Selected Session ID"), field);
            fieldLayout->addWidget(sessionFilter_, 0, Qt::AlignTop);
        }
        auto* label = plainLabel(detailsSection);
        label->setText(row.label);
        // On the first line of a value of two lines, as the values are.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Expanding vertically with top alignment keeps the label beside the first line of a value
        // that spans two.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        label->setBuddy(value);
        detailsForm_->addRow(label, field);
        details_[index] = {value, line};
    }
    layout->addWidget(detailsSection);

    //: Section header in History's details of a command: statistics over every time it ran
    allRuns_ = section(tr("All Runs"), allRunsForm_, content);
    layout->addWidget(allRuns_);

    // This section has no form rows of its own; its form only holds the list.
    QFormLayout* unused = nullptr;
    //: Section header in History's details of a command: its latest runs
    recentRuns_ = section(tr("Recent Runs"), unused, content);
    recentList_ = new QListWidget(recentRuns_);
    recentList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Both scroll bars are off because showRunStats makes the list exactly as tall as its rows, so
    // the inspector's own scroll area does the scrolling.
    recentList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recentList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    recentList_->setFocusPolicy(Qt::StrongFocus);
    recentList_->setAccessibleName(tr("Recent Runs"));
    unused->addRow(recentList_);
    layout->addWidget(recentRuns_);
    // Every change of the current row reaches takePick, including changes made by code; takePick
    // drops those made while markingRun_ is set.
    connect(recentList_, &QListWidget::currentRowChanged, this, &CommandInspector::takePick);
    // The rows follow the list's width as it changes: the column shown again, the inspector's
    // scroll bar coming or going, the column dragged narrower.
    recentList_->viewport()->installEventFilter(this);

    auto* actionsBox = new QWidget(content);
    auto* actionsLayout = new QVBoxLayout(actionsBox);
    actionsLayout->setContentsMargins(0, 0, 0, 0);
    actionsLayout->setSpacing(0);
    copy_ = actionButton(tr("Copy Command"), icons::copy(), actionsBox);
    explain_ = actionButton(tr("Explain Command…"), icons::named("sparkles"), actionsBox);
    notebook_ = actionButton(tr("Add to Notebook"), icons::named("document-new"), actionsBox);
    delete_ = actionButton(tr("Delete from History"), icons::trash(), actionsBox);
    for (QPushButton* button : {copy_, explain_, notebook_, delete_}) {
        actionsLayout->addWidget(button, 0, Qt::AlignLeft);
    }
    layout->addWidget(actionsBox);
    layout->addStretch(1);
    setWidget(content);

    connect(directoryFilter_, &QToolButton::clicked, this, [this] {
        if (actions_.filterDirectory) {
            actions_.filterDirectory(model_.filterDirectory());
        }
    });
    connect(sessionFilter_, &QToolButton::clicked, this, [this] {
        if (actions_.filterSession) {
            actions_.filterSession(model_.filterSession());
        }
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(model_.command());
    });
    connect(explain_, &QPushButton::clicked, this, [this] {
        if (actions_.explainCommand) {
            actions_.explainCommand(model_.command());
        }
    });
    connect(notebook_, &QPushButton::clicked, this, [this] {
        if (actions_.addToNotebook) {
            actions_.addToNotebook(model_.notebookCommands());
        }
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (actions_.deleteRuns) {
            actions_.deleteRuns(model_.deletionIDs());
        }
    });

    // The keyboard walks the block, the Details values and their filter buttons, the recent
    // runs and then the actions, top to bottom.
    std::vector<QWidget*> order = {commandBlock_->textArea(),
                                   commandBlock_->copyButton(),
                                   details_[static_cast<size_t>(Kind::workingDirectory)].value,
                                   directoryFilter_,
                                   details_[static_cast<size_t>(Kind::session)].value,
                                   sessionFilter_,
                                   details_[static_cast<size_t>(Kind::machine)].value,
                                   recentList_,
                                   copy_,
                                   explain_,
                                   notebook_,
                                   delete_};
    // Each widget is chained to the next, so Tab moves through the list in the order given.
    for (size_t index = 1; index < order.size(); ++index) {
        setTabOrder(order[index - 1], order[index]);
    }

    connect(&model_, &CommandInspectorModel::shownRunChanged, this, &CommandInspector::showRun);
    connect(&model_, &CommandInspectorModel::runStatsChanged, this,
            &CommandInspector::showRunStats);
    // Both parts are filled once after the connections, so the first run shows without waiting for
    // a signal.
    showRun();
    showRunStats();
}

CommandInspector::~CommandInspector() = default;

// Setting or clearing the callback shows or hides its button at once; showRun applies the same
// rule on every run.
void CommandInspector::setExplainCommand(std::function<void(const QString&)> explain) {
    actions_.explainCommand = std::move(explain);
    explain_->setVisible(static_cast<bool>(actions_.explainCommand));
}

void CommandInspector::setAddToNotebook(std::function<void(const std::vector<std::string>&)> add) {
    actions_.addToNotebook = std::move(add);
    notebook_->setVisible(static_cast<bool>(actions_.addToNotebook));
}

QLabel* CommandInspector::detailValue(Kind kind) const {
    return details_[static_cast<size_t>(kind)].value;
}

QLabel* CommandInspector::detailLine(Kind kind) const {
    return details_[static_cast<size_t>(kind)].line;
}

// A form row's index equals its Kind value, since the rows were added in that order.
bool CommandInspector::isDetailRowShown(Kind kind) const {
    return detailsForm_->isRowVisible(static_cast<int>(kind));
}

void CommandInspector::showRun() {
    commandBlock_->setText(model_.command());
    for (const auto& row : model_.detailRows()) {
        const auto& widgets = details_[static_cast<size_t>(row.kind)];
        // Direction controls written visibly: a stored "\u202E" must not reorder a directory.
        // The elided labels write them themselves and copy the stored characters.
        if (auto* elided = qobject_cast<MiddleElidedLabel*>(widgets.value)) {
            elided->setFullText(row.value);
        } else {
            widgets.value->setText(VisibleText::shown(row.value));
        }
        applyStyle(widgets.value, row.style);
        widgets.line->setText(row.detail);
        widgets.line->setVisible(!row.detail.isEmpty());
        // setRowVisible hides the row's label and its field together, filter button included.
        detailsForm_->setRowVisible(static_cast<int>(row.kind), row.visible);
    }
    explain_->setVisible(static_cast<bool>(actions_.explainCommand));
    // As in the list's menu: there is nothing to explain in an empty command.
    explain_->setEnabled(!commandBlock_->text().isEmpty());
    notebook_->setVisible(static_cast<bool>(actions_.addToNotebook));
    delete_->setVisible(static_cast<bool>(actions_.deleteRuns));
    // The list's selection follows the new run, and the run's timestamp needs a fresh wake for its
    // age.
    markShownRun();
    keepAgeCurrent();
    // The form keeps the heights its rows had for the previous run's texts until its layouts
    // are told that they changed: a new date would be cut, a shorter directory leave an empty
    // line.
    for (QLayout* layout : widget()->findChildren<QLayout*>()) {
        layout->invalidate();
    }
}

void CommandInspector::showRunStats() {
    // The statistics are rebuilt from scratch on each change; removeRow also deletes the row's
    // widgets.
    while (allRunsForm_->rowCount() > 0) {
        allRunsForm_->removeRow(0);
    }
    const auto counts = model_.allRunsRows();
    for (const auto& row : counts) {
        auto* label = plainLabel(allRuns_);
        label->setText(row.label);
        auto* value = plainLabel(allRuns_);
        value->setText(row.value);
        value->setAlignment(Qt::AlignRight | Qt::AlignTop);
        allRunsForm_->addRow(label, value);
    }
    allRuns_->setVisible(!counts.empty());

    // Clearing and refilling the list moves its current row, and markingRun_ keeps takePick from
    // treating that as the user's pick.
    markingRun_ = true;
    recentList_->clear();
    recentIDs_.clear();
    const auto runs = model_.recentRunRows();
    int height = 0;
    for (const auto& run : runs) {
        // Each row is a widget laid over its item; setItemWidget hands it to the list, which
        // deletes it with the item on the next clear().
        auto* row = new QWidget();
        // Clicks anywhere in the row reach the list, which picks the run.
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 4, 6, 4);
        rowLayout->setSpacing(8);
        auto* lines = new QVBoxLayout();
        lines->setSpacing(2);
        // spoken gathers the time, directory and exit code that are present, joined with ", " as
        // the item's accessible text, for example "Yesterday, ~/src, 1".
        QStringList spoken;
        if (!run.time.isEmpty()) {
            auto* time = plainLabel(row);
            // The object name "time" is how markShownRun finds this label to make it bold.
            time->setObjectName("time");
            time->setText(run.time);
            lines->addWidget(time);
            spoken.append(run.time);
        }
        if (!run.directory.isEmpty()) {
            auto* directory = new MiddleElidedLabel(1, row);
            QFont caption = directory->font();
            // The directory is set at 85% of the row's font size, beneath the time.
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            directory->setFont(caption);
            directory->setFullText(run.directory);
            applyStyle(directory, InspectorStyle::secondary);
            lines->addWidget(directory);
            spoken.append(run.directory);
        }
        rowLayout->addLayout(lines, 1);
        if (!run.exitCode.isEmpty()) {
            auto* code = plainLabel(row);
            code->setFont(digitsFont(code->font()));
            code->setText(run.exitCode);
            applyStyle(code, run.exitCodeStyle);
            rowLayout->addWidget(code, 0, Qt::AlignRight | Qt::AlignTop);
            spoken.append(run.exitCode);
        }
        auto* item = new QListWidgetItem(recentList_);
        item->setData(Qt::AccessibleTextRole, spoken.join(QStringLiteral(", ")));
        // The width is the viewport's width at this moment; fitRecentRows corrects it once the
        // list has been laid out.
        item->setSizeHint(QSize(recentList_->viewport()->width(), row->sizeHint().height()));
        recentList_->setItemWidget(item, row);
        recentIDs_.push_back(run.id);
        height += row->sizeHint().height();
    }
    // The list's height is the sum of the row heights plus the frame above and below: three rows
    // of 40 pixels with a 1-pixel frame give 122, so every row shows without scrolling.
    recentList_->setFixedHeight(height + 2 * recentList_->frameWidth());
    recentRuns_->setVisible(!runs.empty());
    markingRun_ = false;
    // Selection and bold time are reapplied to the new items; markShownRun raises markingRun_
    // again on its own.
    markShownRun();
    fitRecentRows();
}

bool CommandInspector::eventFilter(QObject* watched, QEvent* event) {
    // Only resizes of the list's viewport refit the rows; every event still goes on to the base
    // class.
    if (watched == recentList_->viewport() && event->type() == QEvent::Resize) {
        fitRecentRows();
    }
    return QScrollArea::eventFilter(watched, event);
}

void CommandInspector::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    // The date may have aged while hidden.
    const auto& date = details_[static_cast<size_t>(Kind::date)].line;
    date->setText(model_.detailRows()[static_cast<size_t>(Kind::date)].detail);
    keepAgeCurrent();
}

void CommandInspector::hideEvent(QHideEvent* event) {
    QScrollArea::hideEvent(event);
    // Resetting ageWake_ makes any wake already scheduled return without work, since its due no
    // longer matches.
    ageWake_.reset();
}

void CommandInspector::keepAgeCurrent() {
    const auto& run = model_.shownRun();
    // No wake is kept while hidden, with no shown run, or for a run without a timestamp.
    if (!isVisible() || !run || !run->timestamp()) {
        ageWake_.reset();
        return;
    }
    // The wait is computed from the wall clock's now against the run's timestamp, while the
    // deadline kept in ageWake_ is on the monotonic clock.
    const auto wait =
        inspector_format::untilRelativeAgeChanges(*run->timestamp(), Date(clock_.wallNow()));
    const auto due = clock_.monotonicNow() + wait;
    // A wake due sooner wakes anyway and schedules the next one from there.
    if (ageWake_ && *ageWake_ <= due) {
        return;
    }
    ageWake_ = due;
    clock_.schedule(wait, this, [this, due] {
        // Scheduled wakes are not withdrawn, so a wake whose due no longer equals ageWake_ was
        // replaced or cancelled and does nothing.
        if (ageWake_ != due) {
            return;
        }
        ageWake_.reset();
        const auto row = model_.detailRows()[static_cast<size_t>(Kind::date)];
        details_[static_cast<size_t>(Kind::date)].line->setText(row.detail);
        // After each change of the age text, the wake for the next change is scheduled.
        keepAgeCurrent();
    });
}

void CommandInspector::fitRecentRows() {
    // As wide as the list shows it, not wider: a wider row would cut the exit code off on the
    // right, and rows keep the width they were laid out at until they are laid out again.
    const int width = recentList_->viewport()->width();
    // Only items whose width differs are resized, and the list is laid out again only if one
    // changed, so a resize that keeps the width does no layout.
    bool changed = false;
    for (int index = 0; index < recentList_->count(); ++index) {
        QListWidgetItem* item = recentList_->item(index);
        if (item->sizeHint().width() != width) {
            item->setSizeHint(QSize(width, item->sizeHint().height()));
            changed = true;
        }
    }
    if (changed) {
        recentList_->doItemsLayout();
    }
}

void CommandInspector::markShownRun() {
    markingRun_ = true;
    const auto rows = model_.recentRunRows();
    int shown = -1;
    // Items and model rows are paired by position, and the loop stops at the shorter of the two.
    for (size_t index = 0; index < rows.size() && index < recentIDs_.size(); ++index) {
        QListWidgetItem* item = recentList_->item(static_cast<int>(index));
        if (auto* time = recentList_->itemWidget(item)->findChild<QLabel*>("time")) {
            QFont font = time->font();
            // The shown run's time is DemiBold, and every other time is Normal.
            font.setWeight(rows[index].isShown ? QFont::DemiBold : QFont::Normal);
            time->setFont(font);
        }
        if (rows[index].isShown) {
            shown = static_cast<int>(index);
        }
    }
    if (shown >= 0) {
        // ClearAndSelect leaves the shown run as the only selection; when no row is shown, both
        // the selection and the current row are cleared.
        recentList_->setCurrentRow(shown, QItemSelectionModel::ClearAndSelect);
    } else {
        recentList_->clearSelection();
        recentList_->setCurrentRow(-1);
    }
    markingRun_ = false;
}

void CommandInspector::takePick(int row) {
    // Ignored while code moves the selection, for -1 after a clear, and for a row past the IDs
    // kept from the last rebuild.
    if (markingRun_ || row < 0 || static_cast<size_t>(row) >= recentIDs_.size()) {
        return;
    }
    model_.pick(recentIDs_[static_cast<size_t>(row)]);
}

}  // namespace korvane
