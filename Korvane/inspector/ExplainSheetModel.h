#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "Korvane/inspector/LanguageModel.h"
#include "KorvaneQtSupport/Clock.h"

namespace korvane {

// The explanation of one command, without the widgets: asks the language model once, follows
// its streamed answer and ends in the answer, a failure message or the reason why the model
// cannot be used. Nothing is stored; destroying the model aborts the answer.
class ExplainSheetModel : public QObject {
    Q_OBJECT

  public:
    enum class Phase { loading, streaming, done, failed, unavailable };

    // The streamed answer is shown at most 30 times a second.
    static constexpr std::chrono::milliseconds showInterval{34};
    // While explaining is turned off, how often the model is asked again whether a server is
    // named now (in Settings, opened from the sheet): the sheet then explains without being
    // opened again.
    static constexpr std::chrono::milliseconds offCheckInterval{500};

    // `model` must outlive this object. `answerLanguage` is the loaded catalog's language
    // ("de_DE"; empty or English: answers in English).
    ExplainSheetModel(QString command, LanguageModel& model, QString answerLanguage,
                      Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~ExplainSheetModel() override;

    const QString& command() const { return command_; }
    Phase phase() const { return phase_; }
    // The answer so far as the model wrote it (Markdown), while streaming or done.
    const QString& answer() const { return answer_; }
    // The failure's message, already translated, while failed.
    const QString& failureMessage() const { return failureMessage_; }
    // Why the model cannot be used, while unavailable.
    std::optional<ModelUnavailability> unavailability() const { return unavailability_; }

    // Asks the model; runs once, further calls do nothing.
    void explain();

    // The fixed instructions followed by answerLanguageInstruction().
    QString instructions() const;
    // " Answer in German." for a supported German catalog; empty for English or none.
    QString answerLanguageInstruction() const;
    static QString prompt(const QString& command);
    static QString message(const LanguageModelError& error);
    static QString unavailableTitle(ModelUnavailability reason);
    static QString unavailableDescription(ModelUnavailability reason);

  signals:
    // The phase or the answer changed.
    void changed();

  private:
    void takeSnapshot(const QString& content);
    void showSnapshot();
    void finish();
    void fail(const LanguageModelError& error);
    void becomeUnavailable(ModelUnavailability reason);
    void checkWhileOff();

    QString command_;
    LanguageModel& model_;
    QString answerLanguage_;
    Clock& clock_;
    bool started_ = false;
    Phase phase_ = Phase::loading;
    QString latest_;
    QString answer_;
    QString failureMessage_;
    std::optional<ModelUnavailability> unavailability_;
    std::unique_ptr<LanguageModelResponse> response_;
    // The context of the waiting show of a snapshot: destroying it cancels the show.
    std::unique_ptr<QObject> pendingShow_;
    std::optional<Clock::MonotonicTime> lastShown_;
    // The context of the next check while turned off: destroying it cancels the check.
    std::unique_ptr<QObject> offCheck_;
};

}  // namespace korvane
