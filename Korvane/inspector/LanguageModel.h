#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace korvane {

// Why the language model cannot be used now.
enum class ModelUnavailability {
    // No usable model server is named in the settings.
    turnedOff,
    // The server does not answer yet or is still loading its model.
    notReady,
    // This build cannot explain commands at all.
    notSupported,
};

// A failed answer, told apart by what the user can do about it.
struct LanguageModelError {
    enum class Kind {
        contextSizeExceeded,
        rateLimited,
        declined,
        unsupportedLanguage,
        timedOut,
        // "Service unavailable": the server answers but its model is not ready.
        notReady,
        // Refused or unresolved: nothing listens at the server's address.
        notListening,
        // Anything else; `description` says what, already translated.
        other,
    };

    Kind kind = Kind::other;
    QString description;
};

// One streamed answer. Emits snapshot() with the whole text generated so far, then either
// finished() or failed(), once. Destroying it aborts the answer; nothing is emitted after.
class LanguageModelResponse : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

  signals:
    void snapshot(const QString& content);
    void finished();
    void failed(const LanguageModelError& error);
};

// The language model that explains commands: what the explanation sheet asks of it.
class LanguageModel {
  public:
    virtual ~LanguageModel() = default;

    // No value when the model can be asked now. Reads the settings only, never the network,
    // so that menus may call it each time they open.
    virtual std::optional<ModelUnavailability> unavailableReason() const = 0;
    // Whether the model answers in the language of `localeName` ("de").
    virtual bool supportsLocale(const QString& localeName) const = 0;
    // Starts a streamed answer to `prompt` in a session with `instructions` and no tools.
    virtual std::unique_ptr<LanguageModelResponse> streamResponse(const QString& instructions,
                                                                  const QString& prompt) = 0;
    // Asks whether the model answers now, without generating anything: finished() when it
    // does, failed() with the reason when not.
    virtual std::unique_ptr<LanguageModelResponse> checkAvailability() = 0;
};

}  // namespace korvane
