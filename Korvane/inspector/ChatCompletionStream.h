#pragma once

#include <QByteArray>
#include <QString>

#include "Korvane/inspector/LanguageModel.h"

namespace korvane {

// The body of a streamed chat completion of an OpenAI-compatible server, read as it
// arrives: server-sent events whose chunks each add `choices[0].delta.content` to the
// answer. "[DONE]" or a finish reason completes it; a body that ends before fails, so that a
// cut answer never passes for a complete one.
class ChatCompletionStream {
  public:
    // An answer beyond this many bytes is not a short explanation: the server runs away.
    static constexpr qsizetype maximumAnswerSize = 64 * 1024;

    enum class State { streaming, done, failed };

    // Reads the next bytes, which may end anywhere (inside a line or a UTF-8 character).
    // Returns whether the answer grew. Bytes after the end are ignored.
    bool feed(const QByteArray& bytes);
    // The body ended: fails unless the answer was complete.
    void end();

    State state() const { return state_; }
    // The answer so far.
    const QString& content() const { return content_; }
    // Why it failed, when it did.
    const LanguageModelError& error() const { return error_; }

    // The error of an answer with HTTP status `status` (0: an error object inside the stream)
    // and body `body`.
    static LanguageModelError errorFor(int status, const QByteArray& body);

  private:
    void readLine(QByteArray line);
    void dispatch();
    void readChunk(const QByteArray& data);
    void fail(LanguageModelError error);

    State state_ = State::streaming;
    QString content_;
    qsizetype contentSize_ = 0;
    LanguageModelError error_;
    QByteArray pending_;
    QByteArray data_;
    bool hasData_ = false;
    bool grew_ = false;
};

}  // namespace korvane
