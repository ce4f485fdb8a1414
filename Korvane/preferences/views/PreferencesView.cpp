#include "Korvane/preferences/views/PreferencesView.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

namespace korvane {

namespace {

constexpr const char* menuBarIconKey = "showMenuBarExtra";

// A form section: a group titled by its header, and its footer below it in a smaller font.
QVBoxLayout* section(QVBoxLayout* page, const QString& header, const QString& footer) {
    auto* group = new QGroupBox(header);
    group->setAccessibleName(header);
    auto* layout = new QVBoxLayout(group);
    page->addWidget(group);
    if (!footer.isEmpty()) {
        auto* note = new QLabel(footer);
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        QFont small = note->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        note->setFont(small);
        note->setForegroundRole(QPalette::PlaceholderText);
        note->setContentsMargins(8, 0, 8, 8);
        page->addWidget(note);
    }
    return layout;
}

// A row of a text, a flexible space and a button.
QPushButton* buttonRow(QVBoxLayout* layout, const QString& text, const QString& title) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addStretch(1);
    auto* button = new QPushButton(title);
    button->setAccessibleName(title);
    row->addWidget(button);
    layout->addLayout(row);
    return button;
}

QCheckBox* switchRow(QVBoxLayout* layout, const QString& title) {
    auto* box = new QCheckBox(title);
    box->setAccessibleName(title);
    layout->addWidget(box);
    return box;
}

}  // namespace

PreferencesView::PreferencesView(PreferencesViewModel& model, UserDefaults& defaults, Pages pages,
                                 QWidget* parent)
    : QScrollArea(parent),
      model_(model),
      defaults_(defaults),
      pages_(std::move(pages)),
      languageModel_(defaults),
      modelServer_(defaults, languageModel_) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(tr("Preferences"));
    auto* content = new QWidget;
    auto* page = new QVBoxLayout(content);
    page->setContentsMargins(16, 16, 16, 16);

    auto* history = section(
        page, tr("History"),
        tr("By default, kovo includes all data in the history. However, you can write a regular "
           "expression to configure which commands to ignore from being saved to history. For "
           "example, you can use “^sudo ” to exclude all commands run with sudo. After writing "
           "the expression, you can review the current history and remove those items from the "
           "database.") +
            "\n\n" +
            tr("With “Redact secrets” enabled, recognizable secrets (passwords, API keys, "
               "tokens) are replaced with a placeholder in newly recorded commands before they "
               "are stored or synced."));
    auto* expressionRow = new QHBoxLayout;
    auto* exclude = new QLabel(tr("Exclude"));
    exclude->setTextFormat(Qt::PlainText);
    expressionRow->addWidget(exclude);
    validity_ = new QLabel;
    validity_->setTextFormat(Qt::PlainText);
    expressionRow->addWidget(validity_);
    expression_ = new QLineEdit;
    expression_->setPlaceholderText(tr("Regular Expression"));
    expression_->setAccessibleName(tr("Exclude"));
    exclude->setBuddy(expression_);
    expressionRow->addWidget(expression_, 1);
    history->addLayout(expressionRow);
    review_ = buttonRow(history, tr("Stored history"), tr("Review…"));
    redact_ = switchRow(history, tr("Redact secrets"));
    find_ = buttonRow(history, tr("Secrets in stored history"), tr("Find…"));

    auto* sync = section(page, tr("Backup and Sync"),
                         tr("Enable to synchronize and back up history through your sync "
                            "storage. Enabling this starts a background process and adds it to "
                            "your Startup Applications."));
    background_ = switchRow(sync, tr("Running in background"));
    approval_ = new LoginItemApprovalNotice;
    sync->addWidget(approval_);
    zoneDeletion_ = new WarningNotice(tr("Your Korvane data was deleted from your sync storage, "
                                         "so this computer stopped uploading its history."),
                                      tr("Upload Again"));
    sync->addWidget(zoneDeletion_);
    accountChange_ = new WarningNotice(
        tr("This computer is signed in to a different sync account than before, so it stopped "
           "uploading its history. It still receives this account’s history."),
        tr("Upload History to This Account"));
    sync->addWidget(accountChange_);

    auto* general = section(page, tr("General"),
                            tr("Adds an icon to the panel's system tray for quickly searching your "
                               "history from anywhere."));
    menuBarIcon_ = switchRow(general, tr("Show tray icon"));

    auto* explain = section(
        page, tr("Command Explanation"),
        tr("Korvane explains commands with a language model server that you run on this "
           "computer, through its OpenAI-compatible address. Recorded commands may hold "
           "secrets, so only an address on this computer (localhost, 127.0.0.1 or ::1) is used. "
           "The key file is optional and must be readable by you alone (chmod 600)."));
    auto* explainForm = new QFormLayout;
    explainForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const auto field = [explainForm](const QString& title, const QString& placeholder) {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(title);
        explainForm->addRow(title, edit);
        return edit;
    };
    // The address's field with, below it, why an address is not used.
    const QString addressTitle = tr("Server address");
    auto* address = new QWidget;
    auto* addressColumn = new QVBoxLayout(address);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(4);
    endpoint_ = new QLineEdit;
    endpoint_->setPlaceholderText(QStringLiteral("http://127.0.0.1:8080/v1"));
    endpoint_->setAccessibleName(addressTitle);
    addressColumn->addWidget(endpoint_);
    endpointProblem_ = new QLabel;
    endpointProblem_->setTextFormat(Qt::PlainText);
    endpointProblem_->setWordWrap(true);
    endpointProblem_->setStyleSheet("color: #b3261e;");
    addressColumn->addWidget(endpointProblem_);
    explainForm->addRow(addressTitle, address);
    if (auto* label = qobject_cast<QLabel*>(explainForm->labelForField(address))) {
        label->setBuddy(endpoint_);
    }
    //: Placeholder of the model name: the server's own model is used when empty
    modelName_ = field(tr("Model"), tr("The server's default"));
    //: Placeholder of the key file: no key is sent when empty
    keyFile_ = field(tr("Key file"), tr("None"));
    explain->addLayout(explainForm);
    auto* testRow = new QHBoxLayout;
    testResult_ = new QLabel;
    testResult_->setTextFormat(Qt::PlainText);
    testResult_->setWordWrap(true);
    testRow->addWidget(testResult_, 1);
    //: Button that asks the model server whether it answers
    test_ = new QPushButton(tr("Test"));
    test_->setAccessibleName(tr("Test the model server"));
    testRow->addWidget(test_, 0, Qt::AlignTop);
    explain->addLayout(testRow);

    auto* logs = section(page, tr("Application Logs"), {});
    exportLogs_ =
        buttonRow(logs, tr("Logs of the application and the background agent"), tr("Export Logs…"));
    page->addStretch(1);
    setWidget(content);

    // Edits go to the model; what it publishes comes back through showModel().
    connect(expression_, &QLineEdit::textEdited, &model_,
            &PreferencesViewModel::setHistoryExcludeExpression);
    connect(redact_, &QCheckBox::clicked, &model_, &PreferencesViewModel::setRedactSecrets);
    connect(background_, &QCheckBox::clicked, &model_,
            &PreferencesViewModel::setBackgroundProcessEnabled);
    connect(approval_->button(), &QPushButton::clicked, &model_,
            &PreferencesViewModel::allowInBackground);
    for (WarningNotice* notice : {zoneDeletion_, accountChange_}) {
        connect(notice->button(), &QPushButton::clicked, &model_,
                &PreferencesViewModel::resumeUploads);
    }
    // The review matches what is stored: what the field holds is stored first (tried again
    // when its save failed), and a review of what was stored before it is never offered. A second
    // click while that save runs opens no second review.
    connect(review_, &QPushButton::clicked, this, [this] {
        if (std::exchange(reviewWaits_, true)) {
            return;
        }
        model_.saveTypedExpression([this, page = QPointer(this)](bool stored) {
            if (!page) {
                return;
            }
            reviewWaits_ = false;
            review_->setText(tr("Review…"));
            showModel();
            if (stored) {
                pages_.review(this);
            }
        });
        // The save may wait long for another program's hold on the database: the button
        // says what the review waits for until the save has ended.
        if (reviewWaits_) {
            //: On the Review… button while the expression is being saved before the review
            review_->setText(tr("Saving the Expression…"));
            review_->setEnabled(false);
        }
    });
    connect(find_, &QPushButton::clicked, this, [this] { pages_.findSecrets(this); });
    connect(exportLogs_, &QPushButton::clicked, this, [this] { pages_.exportLogs(this); });
    connect(menuBarIcon_, &QCheckBox::clicked, this,
            [this](bool shown) { defaults_.setValue(menuBarIconKey, shown); });
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == menuBarIconKey) {
            menuBarIcon_->setChecked(defaults_.boolValue(menuBarIconKey, true));
        }
    });
    for (const auto signal : {&PreferencesViewModel::historyExcludeExpressionChanged,
                              &PreferencesViewModel::expressionCompiledErrorChanged,
                              &PreferencesViewModel::redactSecretsChanged,
                              &PreferencesViewModel::backgroundProcessEnabledChanged,
                              &PreferencesViewModel::loginItemRequiresApprovalChanged,
                              &PreferencesViewModel::uploadsPausedByZoneDeletionChanged,
                              &PreferencesViewModel::uploadsPausedByAccountChangeChanged}) {
        connect(&model_, signal, this, &PreferencesView::showModel);
    }
    connect(&model_, &PreferencesViewModel::errorChanged, this, &PreferencesView::showError);
    // Returning to the application (from the desktop's startup settings, say) re-reads the
    // approval and the pause flags.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) {
                    model_.refreshStatus();
                }
            });
    connect(endpoint_, &QLineEdit::textEdited, &modelServer_, &ModelServerPreferences::setEndpoint);
    connect(modelName_, &QLineEdit::textEdited, &modelServer_,
            &ModelServerPreferences::setModelName);
    connect(keyFile_, &QLineEdit::textEdited, &modelServer_, &ModelServerPreferences::setKeyFile);
    connect(test_, &QPushButton::clicked, &modelServer_, &ModelServerPreferences::test);
    connect(&modelServer_, &ModelServerPreferences::settingsChanged, this,
            &PreferencesView::showModelServer);
    connect(&modelServer_, &ModelServerPreferences::testChanged, this,
            &PreferencesView::showModelServerTest);

    menuBarIcon_->setChecked(defaults_.boolValue(menuBarIconKey, true));
    showModel();
    showError();
    showModelServer();
    showModelServerTest();
}

void PreferencesView::showModelServer() {
    // Text being typed stays as it is; a change from elsewhere is taken over.
    for (const auto& [edit, value] : {std::pair{endpoint_, modelServer_.endpoint()},
                                      std::pair{modelName_, modelServer_.modelName()},
                                      std::pair{keyFile_, modelServer_.keyFile()}}) {
        if (edit->text().trimmed() != value.trimmed()) {
            edit->setText(value);
        }
    }
    const QString problem = modelServer_.endpointProblem();
    //: Shown below a model server address that is not used; the reason follows
    endpointProblem_->setText(problem.isEmpty() ? QString() : tr("Not used: %1").arg(problem));
    endpointProblem_->setVisible(!problem.isEmpty());
}

void PreferencesView::showModelServerTest() {
    using State = ModelServerPreferences::TestState;
    const State state = modelServer_.testState();
    testResult_->setText(modelServer_.testResult());
    testResult_->setStyleSheet(state == State::succeeded ? "color: #2e9e44;"
                               : state == State::failed  ? "color: #b3261e;"
                                                         : QString());
    test_->setEnabled(state != State::running);
}

void PreferencesView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (model_.isLoaded()) {
        model_.refreshStatus();
    }
}

void PreferencesView::showModel() {
    if (expression_->text() != model_.historyExcludeExpression()) {
        expression_->setText(model_.historyExcludeExpression());
    }
    const QString& error = model_.expressionCompiledError();
    // The icon depends on the error alone; the tool tip is escaped so that a message holding
    // markup shows as text.
    // The mark's colour goes in its palette: a style sheet would colour its tool tip too,
    // yellow on the tool tip's yellow.
    QPalette mark = validity_->palette();
    mark.setColor(QPalette::WindowText, QColor(error.isEmpty() ? "#2e9e44" : "#c9a100"));
    validity_->setPalette(mark);
    if (error.isEmpty()) {
        validity_->setText(QStringLiteral("✔"));
        validity_->setToolTip(tr("Expression is valid (or empty)"));
    } else {
        validity_->setText(QStringLiteral("⚠"));
        validity_->setToolTip("<p style='white-space:pre-wrap'>" +
                              tr("Failed to compile expression: %1").arg(error).toHtmlEscaped() +
                              "</p>");
    }
    validity_->setAccessibleName(error.isEmpty()
                                     ? tr("Expression is valid (or empty)")
                                     : tr("Failed to compile expression: %1").arg(error));
    review_->setEnabled(!reviewWaits_ && !model_.historyExcludeExpression().isEmpty() &&
                        error.isEmpty());
    redact_->setChecked(model_.redactSecrets());
    background_->setChecked(model_.backgroundProcessEnabled());
    showNotices();
}

void PreferencesView::showNotices() {
    approval_->setVisible(model_.backgroundProcessEnabled() && model_.loginItemRequiresApproval());
    // A pause holds whatever the switch says: an agent started by hand (the switch off) keeps
    // syncing, and this notice is the one place that ends its pause.
    const bool zone = model_.uploadsPausedByZoneDeletion();
    zoneDeletion_->setVisible(zone);
    accountChange_->setVisible(!zone && model_.uploadsPausedByAccountChange());
}

void PreferencesView::showError() {
    if (model_.error().isEmpty() || alert_) {
        return;
    }
    alert_ = new QMessageBox(QMessageBox::Warning, model_.error(), model_.error(), QMessageBox::Ok,
                             this);
    alert_->setTextFormat(Qt::PlainText);
    alert_->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert_, &QMessageBox::finished, &model_, [this] { model_.setError({}); });
    alert_->open();
}

}  // namespace korvane
