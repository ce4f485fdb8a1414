#include "Korvane/preferences/ModelServerPreferences.h"

#include "Korvane/inspector/ExplainSheetModel.h"
#include "Korvane/inspector/ModelServerSettings.h"

namespace korvane {

ModelServerPreferences::ModelServerPreferences(UserDefaults& defaults, LanguageModel& model,
                                               QObject* parent)
    : QObject(parent), defaults_(defaults), model_(model) {
    connect(&defaults_, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == ModelServerSettings::endpointKey || key == ModelServerSettings::modelKey ||
            key == ModelServerSettings::keyFileKey) {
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
    if (value.trimmed().isEmpty()) {
        defaults_.remove(key);
    } else {
        defaults_.setValue(key, value);
    }
    check_.reset();
    setTest(TestState::none, {});
}

void ModelServerPreferences::test() {
    check_.reset();
    if (const auto reason = model_.unavailableReason()) {
        const QString problem = endpointProblem();
        setTest(TestState::failed,
                problem.isEmpty() ? ExplainSheetModel::unavailableDescription(*reason) : problem);
        return;
    }
    setTest(TestState::running, tr("Asking the model server…"));
    check_ = model_.checkAvailability();
    connect(check_.get(), &LanguageModelResponse::finished, this, [this] {
        //: Result of the model server's test
        setTest(TestState::succeeded, tr("The model server answers."));
    });
    connect(check_.get(), &LanguageModelResponse::failed, this,
            [this](const LanguageModelError& error) {
                setTest(TestState::failed, error.kind == LanguageModelError::Kind::notReady
                                               ? ExplainSheetModel::unavailableDescription(
                                                     ModelUnavailability::notReady)
                                               : ExplainSheetModel::message(error));
            });
}

void ModelServerPreferences::setTest(TestState state, const QString& result) {
    if (state == testState_ && result == testResult_) {
        return;
    }
    testState_ = state;
    testResult_ = result;
    emit testChanged();
}

}  // namespace korvane
