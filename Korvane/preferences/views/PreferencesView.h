#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <functional>

#include "Korvane/inspector/server/ServerLanguageModel.h"
#include "Korvane/preferences/ModelServerPreferences.h"
#include "Korvane/preferences/PreferencesViewModel.h"
#include "Korvane/preferences/views/WarningNotice.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

// The Preferences tab: the exclude expression with its validity and "Review…", secret
// redaction and "Find…", the background process with its approval and paused-upload
// notices, the tray icon switch and the log export. Every edit goes to the model, whose
// failures show in a one-button alert; the tab holds no rule of its own.
class PreferencesView : public QScrollArea {
    Q_OBJECT

  public:
    // The pages that the buttons open.
    struct Pages {
        std::function<void(QWidget*)> review;
        std::function<void(QWidget*)> findSecrets;
        std::function<void(QWidget*)> exportLogs;
    };

    PreferencesView(PreferencesViewModel& model, UserDefaults& defaults, Pages pages,
                    QWidget* parent = nullptr);

    QLineEdit* expressionField() const { return expression_; }
    QLabel* validityIcon() const { return validity_; }
    QPushButton* reviewButton() const { return review_; }
    QCheckBox* redactSwitch() const { return redact_; }
    QPushButton* findButton() const { return find_; }
    QCheckBox* backgroundSwitch() const { return background_; }
    QCheckBox* menuBarIconSwitch() const { return menuBarIcon_; }
    QPushButton* exportLogsButton() const { return exportLogs_; }
    ModelServerPreferences& modelServer() { return modelServer_; }
    QLineEdit* endpointField() const { return endpoint_; }
    QLabel* endpointProblemLabel() const { return endpointProblem_; }
    QLineEdit* modelNameField() const { return modelName_; }
    QLineEdit* keyFileField() const { return keyFile_; }
    QPushButton* testButton() const { return test_; }
    QLabel* testResultLabel() const { return testResult_; }
    LoginItemApprovalNotice* approvalNotice() const { return approval_; }
    WarningNotice* zoneDeletionNotice() const { return zoneDeletion_; }
    WarningNotice* accountChangeNotice() const { return accountChange_; }
    // The open alert, or null.
    QMessageBox* alert() const { return alert_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showModel();
    void showNotices();
    void showError();
    void showModelServer();
    void showModelServerTest();

    PreferencesViewModel& model_;
    UserDefaults& defaults_;
    Pages pages_;
    QLineEdit* expression_;
    QLabel* validity_;
    QPushButton* review_;
    // The review waits for the expression's save.
    bool reviewWaits_ = false;
    QCheckBox* redact_;
    QPushButton* find_;
    QCheckBox* background_;
    LoginItemApprovalNotice* approval_;
    WarningNotice* zoneDeletion_;
    WarningNotice* accountChange_;
    QCheckBox* menuBarIcon_;
    QPushButton* exportLogs_;
    QPointer<QMessageBox> alert_;
    ServerLanguageModel languageModel_;
    ModelServerPreferences modelServer_;
    QLineEdit* endpoint_;
    QLabel* endpointProblem_;
    QLineEdit* modelName_;
    QLineEdit* keyFile_;
    QPushButton* test_;
    QLabel* testResult_;
};

}  // namespace korvane
