#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <chrono>

#include "Korvane/inspector/LanguageModel.h"
#include "Korvane/support/UserDefaults.h"

namespace korvane {

// The language model as an OpenAI-compatible model server on this computer, named in the
// local settings ("explain.endpoint", "explain.model", "explain.keyFile"). Each answer is one
// streamed POST to {endpoint}/chat/completions, never through a proxy and never following a
// redirect; the key is read from its file for each request. Nothing of a request or an answer
// is logged.
class ServerLanguageModel final : public QObject, public LanguageModel {
    Q_OBJECT

  public:
    // An answer fails when no byte arrives for this long.
    static constexpr std::chrono::milliseconds defaultStallTimeout{30'000};

    // `defaults` must outlive the model.
    explicit ServerLanguageModel(UserDefaults& defaults, QObject* parent = nullptr);

    // Turned off while no usable address is set; an address that is not used is logged once.
    std::optional<ModelUnavailability> unavailableReason() const override;
    // The server's model is not known beforehand: every language is tried.
    bool supportsLocale(const QString& localeName) const override;
    std::unique_ptr<LanguageModelResponse> streamResponse(const QString& instructions,
                                                          const QString& prompt) override;
    // Lists the server's models (GET {endpoint}/models) under the same rules as an answer.
    std::unique_ptr<LanguageModelResponse> checkAvailability() override;

    // Tests shorten the wait for a stalled server.
    void setStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }

  private:
    UserDefaults& defaults_;
    QNetworkAccessManager network_;
    std::chrono::milliseconds stallTimeout_ = defaultStallTimeout;
    mutable QString loggedRefusal_;
};

}  // namespace korvane
