#include "Korvane/inspector/views/ExplainCommandSheet.h"

#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "Korvane/inspector/MarkdownRuns.h"
#include "Korvane/shared/views/Icons.h"
#include "Korvane/shared/views/SourceCodeTextView.h"
#include "Korvane/shared/views/StoredTextLabel.h"
#include "KorvaneQtSupport/Translations.h"

namespace korvane {

namespace {

// The command block grows with its text up to this height, then scrolls.
constexpr int commandMaximumHeight = 180;

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AnswerTextView::AnswerTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    viewport()->setAutoFillBackground(false);
}

QVariant AnswerTextView::loadResource(int, const QUrl&) {
    return {};
}

void AnswerTextView::showAnswer(const QString& markdown) {
    const int scrolled = verticalScrollBar()->value();
    const bool atEnd = scrolled == verticalScrollBar()->maximum();
    clear();
    QTextCursor cursor(document());
    // Every render starts from the plain format: the editor's current one is the format of the
    // last character drawn before, which would carry a span's style into the next answer.
    const QTextCharFormat base;
    const auto runs = renderMarkdown(markdown);
    QString text;
    for (const auto& run : runs) {
        text += run.text;
    }
    shown_ = VisibleText(text);
    for (const auto& run : runs) {
        QTextCharFormat format = base;
        if (run.strong) {
            format.setFontWeight(QFont::Bold);
        }
        if (run.emphasis) {
            format.setFontItalic(true);
        }
        if (run.code) {
            format.setFontFixedPitch(true);
            format.setFontFamilies({QStringLiteral("monospace")});
            QColor shade = palette().color(QPalette::Text);
            shade.setAlphaF(0.08f);
            format.setBackground(shade);
        }
        cursor.insertText(VisibleText::shown(run.text), format);
    }
    // A growing answer keeps the reader's place, or follows the end when they were there.
    verticalScrollBar()->setValue(atEnd && scrolled > 0 ? verticalScrollBar()->maximum()
                                                        : scrolled);
}

QMimeData* AnswerTextView::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    // Qt takes the data over.
    auto* data = std::make_unique<QMimeData>().release();
    data->setText(shown_.storedText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

ExplainCommandSheet::ExplainCommandSheet(const QString& command, LanguageModel& model,
                                         QWidget* parent, Clock& clock)
    : QDialog(parent),
      model_(command, model, installedTranslationLanguage(), clock),
      area_(new QStackedWidget(this)),
      loading_(new QWidget(area_)),
      answer_(new AnswerTextView(area_)),
      messageView_(new QWidget(area_)),
      done_(new QPushButton(tr("Done"), this)) {
    //: Title of the sheet that explains a command
    const QString title = tr("Explain Command");
    setWindowTitle(title);
    setAccessibleName(title);
    setMinimumSize(minimumSheetSize);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* headerIcon = new QLabel(this);
    headerIcon->setPixmap(icons::named("sparkles").pixmap(18, 18));
    header->addWidget(headerIcon);
    auto* headerTitle = plainLabel(this);
    headerTitle->setText(title);
    QFont bold = headerTitle->font();
    bold.setBold(true);
    headerTitle->setFont(bold);
    header->addWidget(headerTitle, 1);
    layout->addLayout(header);

    commandScroll_ = new QScrollArea(this);
    commandScroll_->setWidgetResizable(true);
    commandScroll_->setFrameShape(QFrame::NoFrame);
    commandScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Capped before it is given the command: shown uncapped for a moment, a long command would
    // be laid out whole. The block scrolls to the rest of the command itself, as many lines in
    // view as the height holds: only the lines in sight are ever laid out.
    commandView_ = new SourceCodeTextView(QString(), std::nullopt, clock, commandScroll_);
    const QMargins padding =
        commandView_->contentsMargins() + commandView_->layout()->contentsMargins();
    const int lineSpacing = QFontMetrics(commandView_->textArea()->font()).lineSpacing();
    commandView_->setMaximumLines(
        std::max(1, (commandMaximumHeight - padding.top() - padding.bottom() - 1) / lineSpacing));
    commandView_->setText(command);
    commandScroll_->setWidget(commandView_);
    commandScroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(commandScroll_);
    commandScroll_->installEventFilter(this);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->setContentsMargins(0, 4, 0, 0);
    auto* loadingLayout = new QHBoxLayout;
    loadingLayout->setSpacing(8);
    loadingColumn->addLayout(loadingLayout);
    loadingColumn->addStretch(1);
    auto* progress = new QProgressBar(loading_);
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(48, 10);
    loadingLayout->addWidget(progress, 0, Qt::AlignVCenter);
    auto* thinking = plainLabel(loading_);
    thinking->setText(tr("Thinking on device…"));
    thinking->setForegroundRole(QPalette::PlaceholderText);
    loadingLayout->addWidget(thinking, 1, Qt::AlignVCenter);
    area_->addWidget(loading_);

    answer_->setAccessibleName(tr("Explanation"));
    area_->addWidget(answer_);

    auto* messageLayout = new QVBoxLayout(messageView_);
    messageLayout->addStretch(1);
    messageIcon_ = new QLabel(messageView_);
    messageIcon_->setAlignment(Qt::AlignCenter);
    messageLayout->addWidget(messageIcon_);
    messageTitle_ = plainLabel(messageView_);
    messageTitle_->setAlignment(Qt::AlignCenter);
    QFont large = messageTitle_->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.2);
    messageTitle_->setFont(large);
    messageLayout->addWidget(messageTitle_);
    // A model server's failure is shown as it came, its direction controls written visibly, and
    // copied as it came.
    messageText_ = new StoredTextLabel(messageView_);
    messageText_->setWordWrap(true);
    messageText_->setAlignment(Qt::AlignCenter);
    messageText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageLayout->addWidget(messageText_);
    // Where explaining is turned off, the setting that turns it on is one click away: the
    // window's own Settings… command.
    openSettings_ = new QPushButton(tr("Open Settings…"), messageView_);
    openSettings_->setAccessibleName(tr("Open Settings…"));
    openSettings_->setAutoDefault(false);
    openSettings_->hide();
    connect(openSettings_, &QPushButton::clicked, this, [this] {
        if (QAction* settings = settingsCommand()) {
            settings->trigger();
        }
    });
    messageLayout->addWidget(openSettings_, 0, Qt::AlignHCenter);
    messageLayout->addStretch(1);
    area_->addWidget(messageView_);
    layout->addWidget(area_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    done_->setDefault(true);
    done_->setAutoDefault(true);
    done_->setAccessibleName(tr("Done"));
    buttons->addWidget(done_);
    layout->addLayout(buttons);
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);

    connect(&model_, &ExplainSheetModel::changed, this, &ExplainCommandSheet::showModel);
    showModel();
}

ExplainCommandSheet* ExplainCommandSheet::present(const QString& command, LanguageModel& model,
                                                  QWidget* parent) {
    auto* sheet = new ExplainCommandSheet(command, model, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

void ExplainCommandSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    done_->setFocus();
    model_.explain();
}

bool ExplainCommandSheet::eventFilter(QObject* watched, QEvent* event) {
    // The block's width is known once the layout has given it; its height follows.
    if (watched == commandScroll_ && event->type() == QEvent::Resize) {
        fitCommand();
    }
    return QDialog::eventFilter(watched, event);
}

// The command block is only as high as the wrapped command needs, up to its limit.
void ExplainCommandSheet::fitCommand() {
    const int width = commandScroll_->width();
    const int needed = commandView_->hasHeightForWidth() ? commandView_->heightForWidth(width)
                                                         : commandView_->sizeHint().height();
    const int height = std::min(commandMaximumHeight, needed);
    if (commandScroll_->height() != height) {
        commandScroll_->setFixedHeight(height);
    }
}

QAction* ExplainCommandSheet::settingsCommand() const {
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner == nullptr) {
        return nullptr;
    }
    // Settings on Preferences, where the model server is set, where the window offers it.
    if (auto* preferences = owner->findChild<QAction*>(QStringLiteral("showPreferences"))) {
        return preferences;
    }
    return owner->findChild<QAction*>(QStringLiteral("showSettings"));
}

void ExplainCommandSheet::showModel() {
    switch (model_.phase()) {
        case ExplainSheetModel::Phase::loading:
            area_->setCurrentWidget(loading_);
            break;
        case ExplainSheetModel::Phase::streaming:
        case ExplainSheetModel::Phase::done:
            answer_->showAnswer(model_.answer());
            area_->setCurrentWidget(answer_);
            break;
        case ExplainSheetModel::Phase::failed:
            messageIcon_->setPixmap(icons::named("exclamationmark.triangle").pixmap(40, 40));
            openSettings_->hide();
            messageTitle_->setText(tr("Couldn't Explain This Command"));
            messageText_->setStoredText(model_.failureMessage());
            area_->setCurrentWidget(messageView_);
            break;
        case ExplainSheetModel::Phase::unavailable: {
            const auto reason = model_.unavailability().value_or(ModelUnavailability::notSupported);
            messageIcon_->setPixmap(icons::named("sparkles").pixmap(40, 40));
            messageTitle_->setText(ExplainSheetModel::unavailableTitle(reason));
            messageText_->setStoredText(ExplainSheetModel::unavailableDescription(reason));
            openSettings_->setVisible(reason == ModelUnavailability::turnedOff &&
                                      settingsCommand() != nullptr);
            area_->setCurrentWidget(messageView_);
            break;
        }
    }
}

}  // namespace korvane
