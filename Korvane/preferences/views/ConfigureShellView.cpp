#include "Korvane/preferences/views/ConfigureShellView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Korvane/inspector/MarkdownRuns.h"
#include "Korvane/preferences/views/WarningNotice.h"
#include "Korvane/settings/HelperToolDirectory.h"
#include "Korvane/shared/views/CodeTextArea.h"
#include "Korvane/shared/views/Icons.h"

namespace korvane {

namespace {

// The chosen shell's button stands out as a selection does: filled with the highlight colour,
// bold, with a check mark. A checked button of the desktop's style is often only a shade
// darker than the others.
void showChoice(QPushButton& button) {
    const bool chosen = button.isChecked();
    QPalette palette = button.parentWidget() ? button.parentWidget()->palette() : QPalette();
    if (chosen) {
        palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
        palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
    }
    button.setPalette(palette);
    QFont font = button.font();
    font.setBold(chosen);
    button.setFont(font);
    button.setIcon(chosen ? icons::tinted(icons::checkmark(), QSize(16, 16),
                                          palette.color(QPalette::HighlightedText),
                                          button.devicePixelRatioF())
                          : QIcon());
}

// An instruction's inline Markdown as rich text. Qt's own Markdown reader gives a code span
// a font of its own, which drops the bold of "**`bash`**"; each run here keeps every style.
QString richText(const std::string& markdown) {
    QString html;
    for (const StyledRun& run : renderMarkdown(QString::fromStdString(markdown))) {
        QString text = run.text.toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
        if (run.code) {
            text = QStringLiteral("<code>%1</code>").arg(text);
        }
        if (run.emphasis) {
            text = QStringLiteral("<i>%1</i>").arg(text);
        }
        if (run.strong) {
            text = QStringLiteral("<b>%1</b>").arg(text);
        }
        html += text;
    }
    return html;
}

// One of the page's own instructions, with its inline Markdown (bold, code spans).
QLabel* instruction(const std::string& text, QWidget* parent) {
    auto* label = new QLabel(richText(text), parent);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

std::string ConfigureShellView::helperToolDirectory() {
    return korvane::helperToolDirectory();
}

ConfigureShellView::ConfigureShellView(Shell initialShell, ToolDirectory toolDirectory,
                                       QWidget* parent)
    : QScrollArea(parent), toolDirectory_(std::move(toolDirectory)), selected_(initialShell) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAccessibleName(tr("Shell setup"));
    picker_ = new QButtonGroup(this);
    picker_->setExclusive(true);
    rebuild();
}

QPushButton* ConfigureShellView::shellButton(Shell shell) const {
    return buttons_.at(static_cast<size_t>(shell) - 1);
}

void ConfigureShellView::showEvent(QShowEvent* event) {
    rebuild();
    QScrollArea::showEvent(event);
}

bool ConfigureShellView::eventFilter(QObject* watched, QEvent* event) {
    // The page's own scroll bar comes here as well (the scroll area watches it).
    if (event->type() == QEvent::Wheel && watched->parent() != nullptr &&
        qobject_cast<CodeTextArea*>(watched->parent()) != nullptr) {
        // Zooming (Ctrl) stays the block's; every other turn of the wheel moves the page.
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (!wheel->modifiers().testFlag(Qt::ControlModifier)) {
            QCoreApplication::sendEvent(verticalScrollBar(), event);
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void ConfigureShellView::select(Shell shell) {
    if (shell != selected_) {
        selected_ = shell;
        rebuild();
    }
}

void ConfigureShellView::rebuild() {
    std::string directory;
    std::optional<std::string> directoryError;
    try {
        directory = toolDirectory_();
    } catch (const std::exception& error) {
        directoryError = error.what();
    }
    ConfigureShellTexts texts = configureShellTexts(selected_, directory);
    if (directoryError && !texts.toolDirectoryProblem) {
        texts.toolDirectoryProblem = *directoryError;
    }

    const int scroll = verticalScrollBar() ? verticalScrollBar()->value() : 0;
    auto content = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(content.get());
    layout->setSpacing(20);
    layout->setContentsMargins(16, 16, 16, 16);
    blocks_.clear();
    buttons_.clear();
    for (QAbstractButton* old : picker_->buttons()) {
        picker_->removeButton(old);
    }
    problem_ = nullptr;

    const auto addBlock = [&](const std::string& text) {
        auto* block = new SourceCodeTextView(QString::fromStdString(text), std::nullopt,
                                             Clock::system(), content.get());
        blocks_.push_back(block);
        // As tall as its whole text: a scroll bar of its own would only take width from the
        // text, wrap it onto more lines than the block is tall and hide its last lines.
        block->textArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        block->textArea()->viewport()->installEventFilter(this);
        layout->addWidget(block);
    };
    const auto addProblemOrBlock = [&](const std::string& text) {
        if (!texts.toolDirectoryProblem) {
            addBlock(text);
        } else if (problem_ == nullptr) {
            auto* notice = new WarningNotice(QString::fromStdString(*texts.toolDirectoryProblem),
                                             QString(), content.get());
            notice->button()->hide();
            problem_ = notice->textLabel();
            layout->addWidget(notice);
        }
    };

    layout->addWidget(instruction(texts.introduction, content.get()));
    auto* pickerRow = new QHBoxLayout;
    auto* pickerLabel = instruction(texts.shellPickerLabel, content.get());
    pickerRow->addWidget(pickerLabel);
    pickerRow->addSpacing(8);
    for (const Shell shell : {Shell::zsh, Shell::bash, Shell::fish}) {
        auto* button = new QPushButton(QString::fromUtf8(shellName(shell)), content.get());
        button->setCheckable(true);
        button->setChecked(shell == selected_);
        button->setAccessibleName(QString::fromUtf8(shellName(shell)));
        showChoice(*button);
        connect(button, &QPushButton::toggled, button, [button] { showChoice(*button); });
        picker_->addButton(button);
        connect(button, &QPushButton::clicked, this, [this, shell] { select(shell); });
        buttons_.push_back(button);
        pickerRow->addWidget(button);
    }
    pickerRow->addStretch(1);
    layout->addLayout(pickerRow);
    layout->addWidget(instruction(texts.openInstruction, content.get()));
    addBlock(texts.openCommand);
    layout->addWidget(instruction(texts.pasteInstruction, content.get()));
    addProblemOrBlock(texts.recordingSnippet);
    layout->addWidget(instruction(texts.snippetExplanation, content.get()));
    layout->addWidget(instruction(texts.importInstruction, content.get()));
    addProblemOrBlock(texts.importCommand);
    layout->addWidget(instruction(texts.reopenInstruction, content.get()));
    auto* divider = new QFrame(content.get());
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(instruction(texts.searchKeyBindingInstruction, content.get()));
    addBlock(texts.searchKeyBindingSnippet);
    layout->addStretch(1);

    // The old page goes with the widget that takes its place; the focus stays on the picker.
    const bool pickerFocused = content_ != nullptr && content_->isAncestorOf(focusWidget());
    if (QWidget* old = takeWidget()) {
        // A picker button of the old page may be running its click right now.
        old->hide();
        old->deleteLater();
    }
    setWidget(content.release());
    content_ = widget();
    verticalScrollBar()->setValue(scroll);
    if (pickerFocused) {
        shellButton(selected_)->setFocus();
    }
}

}  // namespace korvane
