#pragma once

#include <QPointer>

#include "Korvane/inspector/LanguageModel.h"

namespace korvane::testing {

// A language model whose answer the test drives through the last response it handed out.
class FakeLanguageModel final : public LanguageModel {
  public:
    std::optional<ModelUnavailability> reason;
    // Changes the reason once an answer has started (a server that went away meanwhile).
    std::optional<ModelUnavailability> reasonAfterStart;
    bool supportsLocales = true;
    int started = 0;
    QString instructions;
    QString prompt;
    QPointer<LanguageModelResponse> response;

    std::optional<ModelUnavailability> unavailableReason() const override { return reason; }
    bool supportsLocale(const QString&) const override { return supportsLocales; }
    std::unique_ptr<LanguageModelResponse> streamResponse(const QString& givenInstructions,
                                                          const QString& givenPrompt) override {
        ++started;
        instructions = givenInstructions;
        prompt = givenPrompt;
        if (reasonAfterStart) {
            reason = reasonAfterStart;
        }
        auto made = std::make_unique<LanguageModelResponse>();
        response = made.get();
        return made;
    }
    std::unique_ptr<LanguageModelResponse> checkAvailability() override {
        auto made = std::make_unique<LanguageModelResponse>();
        response = made.get();
        return made;
    }
};

}  // namespace korvane::testing
