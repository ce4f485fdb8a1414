#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "Korvane/inspector/LanguageModel.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

// The "Command Explanation" section of the preferences: the model server's address, the
// model's name and the key file, kept in the local settings as typed, with why an address is
// not used and the result of the last test of the server.
class ModelServerPreferences : public QObject {
    Q_OBJECT

  public:
    enum class TestState { none, running, succeeded, failed };

    // `defaults` and `model` must outlive this object.
    ModelServerPreferences(UserDefaults& defaults, LanguageModel& model, QObject* parent = nullptr);

    QString endpoint() const;
    QString modelName() const;
    QString keyFile() const;
    // Why the address is not used, already translated; empty when it is used or empty.
    QString endpointProblem() const;
    TestState testState() const { return testState_; }
    // What the last test found, already translated; empty before a test.
    const QString& testResult() const { return testResult_; }

    // Each edit stores the text and forgets the last test's result.
    void setEndpoint(const QString& endpoint);
    void setModelName(const QString& name);
    void setKeyFile(const QString& file);

    // Asks the server whether it answers now; a test still running is replaced.
    void test();

  signals:
    // A stored value changed (also from another window).
    void settingsChanged();
    void testChanged();

  private:
    void store(const char* key, const QString& value);
    void setTest(TestState state, const QString& result);

    UserDefaults& defaults_;
    LanguageModel& model_;
    std::unique_ptr<LanguageModelResponse> check_;
    TestState testState_ = TestState::none;
    QString testResult_;
};

}  // namespace korvane
