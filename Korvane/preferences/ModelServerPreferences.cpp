/*
 * Backs the model-server settings section: it reads and writes three text settings in
 * UserDefaults, reports why the address is unusable, and tests whether the server answers. Any
 * edit made here, and any change to those three keys seen through UserDefaults, drops the running
 * check and resets the test to none, so a result only describes the settings it was made with. A
 * test first looks for a reason the model is unavailable without contacting the server. Only when
 * there is none does it start an asynchronous check, whose finished or failed signal sets the
 * result.
 */
#include "Korvane/preferences/ModelServerPreferences.h"

#include "Korvane/inspector/ExplainSheetModel.h"
#include "Korvane/inspector/ModelServerSettings.h"

namespace korvane {

ModelServerPreferences::ModelServerPreferences(UserDefaults& defaults, LanguageModel& model,
                                               QObject* parent)
    : QObject(parent), defaults_(defaults), model_(model) {
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        // Changes to any other key are ignored and leave the test result as it is.
        if (key == ModelServerSettings::endpointKey || key == ModelServerSettings::modelKey ||
            key == ModelServerSettings::keyFileKey) {
            // A result found for other settings (typed here, or edited in the file) no
            // longer holds.
            check_.reset();
            setTest(TestState::none, {});
            emit settingsChanged();
        }
    });
}

QString ModelServerPreferences::endpoint() const {
    return defaults_.stringValue(ModelServerSettings::endpointKey);
}

QString ModelServerPreferences::modelName() const {
    return defaults_.stringValue(ModelServerSettings::modelKey);
}

QString ModelServerPreferences::keyFile() const {
    return defaults_.stringValue(ModelServerSettings::keyFileKey);
}

QString ModelServerPreferences::endpointProblem() const {
    return EndpointCheck::of(endpoint()).problem;
}

void ModelServerPreferences::setEndpoint(const QString& endpoint) {
    store(ModelServerSettings::endpointKey, endpoint);
}

void ModelServerPreferences::setModelName(const QString& name) {
    store(ModelServerSettings::modelKey, name);
}

void ModelServerPreferences::setKeyFile(const QString& file) {
    store(ModelServerSettings::keyFileKey, file);
}

void ModelServerPreferences::store(const char* key, const QString& value) {
    // Typed: written once the typing pauses, not at every key press.
    if (value.trimmed().isEmpty()) {
        // Blank or whitespace-only text, such as "  ", removes the key instead of storing spaces.
        defaults_.remove(key, UserDefaults::Write::afterTyping);
    } else {
        defaults_.setValue(key, value, UserDefaults::Write::afterTyping);
    }
    // Destroying the previous response drops its connections, so a late answer cannot overwrite
    // the reset.
    check_.reset();
    setTest(TestState::none, {});
}

void ModelServerPreferences::test() {
    check_.reset();
    // The messages are chosen in order: the address's own problem, then a missing address, then
    // the model's reason.
    if (const auto reason = model_.unavailableReason()) {
        // These are the settings the sheet's advice points to: say what is missing in them.
        const QString problem = endpointProblem();
        if (!problem.isEmpty()) {
            setTest(TestState::failed, problem);
        } else if (endpoint().trimmed().isEmpty()) {
            setTest(TestState::failed,
                    tr("No model server address is named yet. Enter the address of a server "
                       "on this computer, such as http://127.0.0.1:8080/v1."));
        } else {
            setTest(TestState::failed, ExplainSheetModel::unavailableDescription(*reason));
        }
        return;
    }
    setTest(TestState::running, tr("Asking the model server…"));
    // Assigning check_ destroys any check still running, so only the newest test reports.
    check_ = model_.checkAvailability();
    connect(check_.get(), &LanguageModelResponse::finished, this, [this] {
        //: Result of the model server's test
        setTest(TestState::succeeded, tr("The model server answers."));
    });
    connect(check_.get(), &LanguageModelResponse::failed, this,
            [this](const LanguageModelError& error) {
                switch (error.kind) {
                    case LanguageModelError::Kind::notListening:
                        setTest(TestState::failed,
                                tr("Nothing listens at %1. Start the model server, or check the "
                                   "address and its port.")
                                    .arg(endpoint().trimmed()));
                        return;
                    case LanguageModelError::Kind::notReady:
                        setTest(TestState::failed,
                                tr("The model server answers, but its model is not ready yet "
                                   "(it may still be loading). Try again later."));
                        return;
                    // Any other error kind uses the explanation sheet's shared message.
                    default:
                        setTest(TestState::failed, ExplainSheetModel::message(error));
                }
            });
}

void ModelServerPreferences::setTest(TestState state, const QString& result) {
    // Emits testChanged only on a real change: resetting to none with empty text twice emits once.
    if (state == testState_ && result == testResult_) {
        return;
    }
    testState_ = state;
    testResult_ = result;
    emit testChanged();
}

}  // namespace korvane
