/*
 * Assembles the first-run dialog: a stack of the four pages and a row with Back and the forward
 * button, both wired to the model. showModel re-reads the model whenever the step or the progress
 * title changes; it selects the page and sets each button's visibility, title and enabled state.
 * Closing is refused until the dialog has been accepted, which happens only on the model's
 * dismissRequested. A process-wide counter of live dialogs answers isOpen.
 */
#include "Korvane/onboarding/views/WizardView.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

namespace {

// The wizards alive in this process (the GUI thread's only).
int openWizards = 0;

// The setup page under its title.
QWidget* titledShellPage(ConfigureShellView* view) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 12, 0, 0);
    //: Title of the wizard's shell-setup page
    auto* title = new QLabel(QObject::tr("Configure Shell"), page);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    title->setFont(font);
    layout->addWidget(title);
    layout->addWidget(view, 1);
    return page;
}

}  // namespace

WizardView::WizardView(ServiceThread& dataService, ApplicationNotebooks& notebooks, Options options,
                       QWidget* parent)
    : QDialog(parent), model_(dataService, notebooks, std::move(options.model)) {
    // Paired with the decrement in the destructor, so the count covers exactly the dialog's
    // lifetime.
    ++openWizards;
    setWindowModality(Qt::WindowModal);
    //: Title of the first-run wizard
    setWindowTitle(tr("Welcome to Korvane"));
    setFixedSize(fixedSize);

    pages_ = new QStackedWidget(this);
    hello_ = new HelloWizardStepView(options.animated);
    // When the tool directory option tests false, the constructor without it is used, and the
    // setup page keeps its own folder.
    shell_ = options.toolDirectory
                 ? new ConfigureShellView(options.shell.value_or(detectDefaultShell()),
                                          options.toolDirectory)
                 : new ConfigureShellView(options.shell.value_or(detectDefaultShell()));
    background_ = new BackgroundProcessWizardStepView(model_);
    finish_ = new FinishWizardStepView(model_);
    // showModel uses the model's WizardStep as the stack index, so pages must be added in the
    // enum's order: hello, shell, background, finish.
    pages_->addWidget(hello_);
    pages_->addWidget(titledShellPage(shell_));
    pages_->addWidget(background_);
    pages_->addWidget(finish_);

    //: The wizard's button that returns to the previous page
    back_ = new QPushButton(tr("Back"), this);
    // Without auto-default, Back does not take over the default role when it has focus, so Enter
    // still activates the forward button.
    back_->setAutoDefault(false);
    forward_ = new QPushButton(this);
    forward_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 8, 16, 16);
    buttons->addWidget(back_);
    buttons->addStretch(1);
    buttons->addWidget(forward_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    connect(back_, &QPushButton::clicked, &model_, &WizardViewModel::back);
    connect(forward_, &QPushButton::clicked, &model_, &WizardViewModel::forward);
    // accept() sets the result to Accepted, which is the only state in which closeEvent lets the
    // window close.
    connect(&model_, &WizardViewModel::dismissRequested, this, &QDialog::accept);
    connect(&model_, &WizardViewModel::currentStepChanged, this, &WizardView::showModel);
    // The progress title matters here because the forward button's enabled state depends on
    // whether the finishing sequence has ended.
    connect(&model_, &WizardViewModel::progressTitleChanged, this, &WizardView::showModel);
    showModel();
}

WizardView::~WizardView() {
    --openWizards;
}

bool WizardView::isOpen() {
    return openWizards > 0;
}

// Escape calls reject(); leaving it empty keeps the dialog open.
void WizardView::reject() {
    // Only "Done" closes the wizard.
}

void WizardView::closeEvent(QCloseEvent* event) {
    // Once accepted, the normal close goes ahead. Any other close request is ignored.
    if (result() == QDialog::Accepted) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void WizardView::showModel() {
    pages_->setCurrentIndex(static_cast<int>(model_.currentStep()));
    back_->setVisible(model_.canGoBack());
    forward_->setText(model_.forwardTitle());
    forward_->setAccessibleName(forward_->text());
    // On the finish page, "Done" stays disabled until the sequence ends, and focus moves to it
    // once it becomes enabled.
    forward_->setEnabled(model_.canGoForward());
    // The keyboard's focus follows the default button as the pages change under it.
    if (forward_->isEnabled()) {
        forward_->setFocus();
    }
}

}  // namespace korvane
