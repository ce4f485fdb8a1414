/*
 * Reads a streamed chat completion body as server-sent events. feed appends bytes to pending_ and
 * passes each complete line to readLine, which gathers the data fields of an event in data_ until
 * a blank line makes dispatch hand the event to readChunk; readChunk appends the delta content or
 * ends the stream. Once state_ leaves streaming, feed and end do nothing, and fail drops the
 * buffered bytes. end reads a last unterminated line and event and fails unless "[DONE]" or a
 * finish reason arrived. errorFor turns an HTTP status and error body into a LanguageModelError,
 * keeping the server's message only for the generic kind.
 */
#include "Korvane/inspector/ChatCompletionStream.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

namespace korvane {

namespace {

// A line this long is no event of a chat completion, nor is an event of several lines this long.
constexpr qsizetype maximumLineSize = 1024 * 1024;
// At most this many characters of the server's message go into an error text.
constexpr qsizetype maximumMessageLength = 200;

// The class is not a QObject, so this supplies tr with the "ChatCompletionStream" translation
// context.
QString tr(const char* text) {
    return QCoreApplication::translate("ChatCompletionStream", text);
}

// Overlong lines, events and answers are all reported as the timedOut kind, with no message.
LanguageModelError tooLong() {
    return {LanguageModelError::Kind::timedOut, {}};
}

// The server's own words, as plain text on one line and at most 200 characters.
QString plainMessage(const QString& text) {
    // Every whitespace or control character becomes a space, then simplified collapses runs and
    // trims the ends: "bad\n\n key\t" gives "bad key". Longer messages are cut at 200 characters
    // with no ellipsis.
    QString message;
    for (const QChar c : text) {
        message.append(c.isSpace() || c.category() == QChar::Other_Control ? QChar(' ') : c);
    }
    message = message.simplified();
    if (message.size() > maximumMessageLength) {
        message.truncate(maximumMessageLength);
    }
    return message;
}

// Case-insensitive search, applied to the error's code, type and message joined by spaces.
bool mentionsContext(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains("context_length") || lower.contains("context length") ||
           lower.contains("context size") || lower.contains("context window") ||
           lower.contains("exceed_context");
}

}  // namespace

LanguageModelError ChatCompletionStream::errorFor(int status, const QByteArray& body) {
    // The raw body stays the message when it is not JSON or holds no recognised message field.
    QString message = QString::fromUtf8(body);
    QString code;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        const QJsonObject root = document.object();
        const QJsonValue error = root.value("error");
        if (error.isObject()) {
            const QJsonObject object = error.toObject();
            // For an object "error", its code may be a number or a string; toVariant().toString()
            // turns either into text, joined with the type by a space.
            message = object.value("message").toString();
            code =
                object.value("code").toVariant().toString() + ' ' + object.value("type").toString();
        } else if (error.isString()) {
            message = error.toString();
        } else if (root.value("message").isString()) {
            message = root.value("message").toString();
        }
    }
    // 413 always means the context is too big; 400 or an in-stream error only when the text
    // mentions the context, e.g. status 400 with "maximum context length is 4096" gives
    // contextSizeExceeded.
    if (status == 413 ||
        ((status == 400 || status == 0) && mentionsContext(code + ' ' + message))) {
        return {LanguageModelError::Kind::contextSizeExceeded, {}};
    }
    if (status == 429) {
        return {LanguageModelError::Kind::rateLimited, {}};
    }
    if (status == 503) {
        return {LanguageModelError::Kind::notReady, {}};
    }
    // A content_filter code or type means declined whatever the status.
    if (code.contains("content_filter")) {
        return {LanguageModelError::Kind::declined, {}};
    }
    // Only the generic kind carries the server's text, so the message is cleaned only here.
    message = plainMessage(message);
    if (status == 0) {
        //: An error reported inside the model server's answer; %1 is the server's message
        return {LanguageModelError::Kind::other,
                tr("The model server reported an error: %1").arg(message)};
    }
    //: %1 is the HTTP status code, %2 the server's message
    return {LanguageModelError::Kind::other,
            tr("The model server answered HTTP %1: %2").arg(status).arg(message)};
}

// grew_ is reset first, so the result covers only the bytes of this call.
bool ChatCompletionStream::feed(const QByteArray& bytes) {
    grew_ = false;
    if (state_ != State::streaming) {
        return false;
    }
    pending_.append(bytes);
    qsizetype start = 0;
    // The loop stops as soon as a line fails or completes the stream, leaving later lines unread.
    while (state_ == State::streaming) {
        const qsizetype newline = pending_.indexOf('\n', start);
        if (newline < 0) {
            break;
        }
        // A UTF-8 multibyte sequence never contains the byte '\n', so splitting here never cuts a
        // character; text is decoded only per event, by the JSON parser.
        readLine(pending_.mid(start, newline - start));
        start = newline + 1;
    }
    // Consumed lines are dropped; the unfinished tail waits for the next feed.
    pending_.remove(0, start);
    // A tail with no newline beyond 1 MiB fails instead of growing without end.
    if (state_ == State::streaming && pending_.size() > maximumLineSize) {
        fail(tooLong());
    }
    return grew_;
}

void ChatCompletionStream::end() {
    if (state_ != State::streaming) {
        return;
    }
    // A last event without its blank line still counts.
    if (!pending_.isEmpty()) {
        // exchange empties pending_ before the line is read.
        readLine(std::exchange(pending_, {}));
    }
    if (state_ == State::streaming) {
        // An event never followed by its blank line is dispatched here.
        dispatch();
    }
    // Still streaming means neither "[DONE]" nor a finish reason was seen.
    if (state_ == State::streaming) {
        fail({LanguageModelError::Kind::other, tr("The model server ended the answer early.")});
    }
}

void ChatCompletionStream::readLine(QByteArray line) {
    // Lines may end in CRLF; the carriage return is removed.
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    // A blank line ends the event gathered so far.
    if (line.isEmpty()) {
        dispatch();
        return;
    }
    // Lines starting with a colon are comments and are skipped.
    if (line.startsWith(':')) {
        return;
    }
    const qsizetype colon = line.indexOf(':');
    // A line with no colon is a field name with an empty value.
    const QByteArray field = colon < 0 ? line : line.left(colon);
    if (field != "data") {
        return;
    }
    // One space after the colon is part of the separator, not of the value.
    QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
    if (value.startsWith(' ')) {
        value.remove(0, 1);
    }
    // Without the blank line that ends it, an event would grow for as long as the server writes.
    if (data_.size() + value.size() + 1 > maximumLineSize) {
        fail(tooLong());
        return;
    }
    // Several data lines of one event are joined with newlines.
    if (hasData_) {
        data_.append('\n');
    }
    data_.append(value);
    hasData_ = true;
}

void ChatCompletionStream::dispatch() {
    // An event without data lines is dropped.
    if (!hasData_) {
        return;
    }
    const QByteArray data = std::exchange(data_, {});
    hasData_ = false;
    readChunk(data);
}

void ChatCompletionStream::readChunk(const QByteArray& data) {
    // Whitespace around the marker is ignored.
    if (data.trimmed() == "[DONE]") {
        state_ = State::done;
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        fail({LanguageModelError::Kind::other,
              tr("The model server sent an answer that cannot be read.")});
        return;
    }
    const QJsonObject chunk = document.object();
    // An error object inside the stream is read by errorFor with status 0.
    if (chunk.contains("error")) {
        fail(errorFor(0, data));
        return;
    }
    const QJsonArray choices = chunk.value("choices").toArray();
    // A chunk with no choices adds nothing and leaves the stream open.
    if (choices.isEmpty()) {
        return;
    }
    // Only the first choice is read.
    const QJsonObject choice = choices.first().toObject();
    const QJsonObject delta = choice.value("delta").toObject();
    if (!delta.value("refusal").toString().isEmpty()) {
        fail({LanguageModelError::Kind::declined, {}});
        return;
    }
    const QString piece = delta.value("content").toString();
    if (!piece.isEmpty()) {
        // Size is counted in UTF-8 bytes, like maximumAnswerSize; the piece that crosses the limit
        // is not appended.
        contentSize_ += piece.toUtf8().size();
        if (contentSize_ > maximumAnswerSize) {
            fail(tooLong());
            return;
        }
        content_.append(piece);
        grew_ = true;
    }
    const QJsonValue reason = choice.value("finish_reason");
    // Any string finish reason other than content_filter completes the answer; a null one is not a
    // string and the stream goes on.
    if (reason.isString()) {
        if (reason.toString() == "content_filter") {
            fail({LanguageModelError::Kind::declined, {}});
        } else {
            state_ = State::done;
        }
    }
}

// content_ is kept, so the answer read before the failure stays readable.
void ChatCompletionStream::fail(LanguageModelError error) {
    state_ = State::failed;
    error_ = std::move(error);
    pending_.clear();
    data_.clear();
}

}  // namespace korvane
