/*
 * Talks to the model server over HTTP. ServerLanguageModel reads the settings anew on each call,
 * and serverRequest either builds the request (checked endpoint plus path, no redirects, no cache,
 * key from its file) or schedules a failure on the response. ServerResponse owns one
 * QNetworkReply: readyRead feeds bytes into ChatCompletionStream and emits snapshots, finished
 * turns the status and network error into finished or failed, and a single-shot stall timer fails
 * the answer when nothing arrives. The ending paths in end(), report() and fail() go through
 * stop(), which aborts and releases the reply; failed is emitted at most once.
 */
#include "Korvane/inspector/server/ServerLanguageModel.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include "Korvane/inspector/ChatCompletionStream.h"
#include "Korvane/inspector/ModelServerKey.h"
#include "Korvane/inspector/ModelServerSettings.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane {

namespace {

// An error answer's body is read up to this size; its message is cut to 200 characters anyway.
constexpr qsizetype maximumErrorBodySize = 64 * 1024;

// One streamed answer: the reply, the stall timer and the stream read so far.
class ServerResponse final : public LanguageModelResponse {
  public:
    // The stall timer is single-shot and is restarted by listen() and by each read(), so it
    // measures the time since the last bytes, not the length of the whole answer.
    ServerResponse(QNetworkAccessManager& network, std::chrono::milliseconds stallTimeout)
        : network_(network) {
        stall_.setSingleShot(true);
        stall_.setInterval(stallTimeout);
        connect(&stall_, &QTimer::timeout, this, [this] {
            fail({LanguageModelError::Kind::timedOut, {}});
        });
    }

    // Destroying a response with its reply still running aborts the reply, closing the connection.
    ~ServerResponse() override { stop(); }

    // Sends the request; a failure before it is reported once the caller has connected.
    void start(const QNetworkRequest& request, const QByteArray& body) {
        listen(network_.post(request, body));
    }

    // Asks only whether the server answers: its body is not read.
    void probe(const QNetworkRequest& request) {
        probe_ = true;
        listen(network_.get(request));
    }

  private:
    // The reply is held only through a QPointer, so a reply deleted along with its manager reads
    // as null in read() and end(), which then do nothing.
    void listen(QNetworkReply* reply) {
        reply_ = reply;
        connect(reply_, &QNetworkReply::readyRead, this, &ServerResponse::read);
        connect(reply_, &QNetworkReply::finished, this, &ServerResponse::end);
        stall_.start();
    }

  public:
    // Deferred through the event loop with this response as context: a failure found while
    // building the request is emitted only after streamResponse or checkAvailability has returned
    // and the caller could connect, and not at all if the response is destroyed first.
    void failLater(LanguageModelError error) {
        QTimer::singleShot(0, this, [this, error] { fail(error); });
    }

  private:
    // Zero when no HTTP status arrived, as on a refused connection; end() treats 0 as "no status"
    // and decides by the network error instead.
    int status() const {
        return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void read() {
        if (reply_ == nullptr) {
            return;
        }
        stall_.start();
        const int code = status();
        // A probe keeps at most the limit of its body and drops the rest; the readAll() after the
        // capped read discards what lies beyond, so it does not build up in the reply.
        if (probe_) {
            errorBody_.append(reply_->read(maximumErrorBodySize - errorBody_.size()));
            reply_->readAll();
        } else if (code >= 200 && code < 300) {
            const bool grew = stream_.feed(reply_->readAll());
            report(grew);
        } else {
            // On an error status the body is kept for errorFor's message up to 64 KiB in all: with
            // 60 KiB already kept, this read takes at most 4 KiB and the rest is discarded.
            errorBody_.append(reply_->read(maximumErrorBodySize - errorBody_.size()));
            reply_->readAll();
        }
    }

    void end() {
        if (reply_ == nullptr) {
            return;
        }
        // What read() reports may close the sheet, and with it this response.
        const QPointer<ServerResponse> alive(this);
        // Whatever is left is read before the status is judged, so a stream whose last chunk
        // arrives together with finished still reports it.
        read();
        // report() or fail() inside read() may have stopped this response (clearing reply_) or led
        // to its deletion; then nothing more is done.
        if (!alive || reply_ == nullptr) {
            return;
        }
        const int code = status();
        const auto error = reply_->error();
        // An HTTP error status takes precedence over the network error, and a status of 0 means
        // none arrived: a 401 goes to errorFor(401, body), while a refused connection with status
        // 0 becomes notListening.
        if (code != 0 && (code < 200 || code >= 300)) {
            fail(ChatCompletionStream::errorFor(code, errorBody_));
        } else if (error == QNetworkReply::ConnectionRefusedError ||
                   error == QNetworkReply::HostNotFoundError) {
            fail({LanguageModelError::Kind::notListening, reply_->errorString()});
        } else if (error != QNetworkReply::NoError) {
            fail({LanguageModelError::Kind::other, reply_->errorString()});
        } else if (probe_) {
            stop();
            emit finished();
        } else {
            // The connection closed cleanly: the stream is told it ended, and report() acts on
            // whatever state the stream then has, with grew false because read() already sent the
            // last new text.
            stream_.end();
            report(false);
        }
    }

    // A snapshot carries all content so far, not only the new part. On done the response also
    // stops and emits finished, and on failed the stream's error goes to fail().
    void report(bool grew) {
        switch (stream_.state()) {
            case ChatCompletionStream::State::streaming:
                if (grew) {
                    emit snapshot(stream_.content());
                }
                break;
            case ChatCompletionStream::State::done:
                if (grew) {
                    emit snapshot(stream_.content());
                }
                stop();
                emit finished();
                break;
            case ChatCompletionStream::State::failed:
                fail(stream_.error());
                break;
        }
    }

    void fail(const LanguageModelError& error) {
        // failed_ turns every failure after the first into a no-op, so a stall timeout that fires
        // alongside a network error still emits failed only once.
        if (failed_) {
            return;
        }
        failed_ = true;
        stop();
        emit failed(error);
    }

    // Ends the request: the server sees the connection close, and nothing more arrives.
    void stop() {
        stall_.stop();
        if (QNetworkReply* reply = reply_.data()) {
            // The pointer is cleared and the reply disconnected before abort(), because abort()
            // emits finished and would otherwise run end() again; deleteLater() defers deletion
            // past any signal still being delivered.
            reply_.clear();
            disconnect(reply, nullptr, this, nullptr);
            reply->abort();
            reply->deleteLater();
        }
    }

    QNetworkAccessManager& network_;
    // Guarded: the window's model, and with it the manager that owns the reply, may go first.
    QPointer<QNetworkReply> reply_;
    QTimer stall_;
    ChatCompletionStream stream_;
    QByteArray errorBody_;
    bool failed_ = false;
    bool probe_ = false;
};

// The request to `path` below the endpoint of `settings`, with the key; none once `response`
// was told why not.
std::optional<QNetworkRequest> serverRequest(const ModelServerSettings& settings,
                                             const QString& path, ServerResponse& server) {
    // For a refused or empty endpoint the response fails later with the check's reason, or with
    // "No model server is set." when the address was empty.
    const auto check = EndpointCheck::of(settings.endpoint);
    if (!check.url) {
        server.failLater(
            {LanguageModelError::Kind::other,
             check.problem.isEmpty()
                 ? QCoreApplication::translate("ServerLanguageModel", "No model server is set.")
                 : check.problem});
        return std::nullopt;
    }
    QUrl url = *check.url;
    url.setPath(url.path() + path);
    QNetworkRequest request(url);
    // Redirects are refused on the request as well as on the manager, so the request and its
    // Authorization header go only to the address that was checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Nothing of the exchange is saved to a cache, and nothing is served from one.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    if (!settings.keyFile.isEmpty()) {
        // The key file is read at each request, so a changed key counts from the next answer on; a
        // refused file fails the request instead of sending it without a key.
        const auto key = ModelServerKey::read(settings.keyFile);
        if (!key.key) {
            server.failLater({LanguageModelError::Kind::other, key.problem});
            return std::nullopt;
        }
        request.setRawHeader("Authorization", "Bearer " + *key.key);
    }
    return request;
}

}  // namespace

ServerLanguageModel::ServerLanguageModel(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    // Commands may hold secrets: they go straight to the loopback server, never to a proxy.
    network_.setProxy(QNetworkProxy::NoProxy);
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// Every unusable address, whether empty or refused, reports turnedOff; only a refused one can be
// logged.
std::optional<ModelUnavailability> ServerLanguageModel::unavailableReason() const {
    const auto settings = ModelServerSettings::read(defaults_);
    const auto check = EndpointCheck::of(settings.endpoint);
    if (check.url) {
        return std::nullopt;
    }
    // loggedRefusal_ (mutable so this const method can set it) holds the last logged address. The
    // same refused address is therefore logged once, however often availability is asked, and
    // again only after a different one was logged.
    if (!check.problem.isEmpty() && check.loggable != loggedRefusal_) {
        loggedRefusal_ = check.loggable;
        Logger::application().notice(
            "the model server address {} is not used: only a server on "
            "this computer is asked",
            Public(check.loggable.toStdString()));
    }
    return ModelUnavailability::turnedOff;
}

bool ServerLanguageModel::supportsLocale(const QString&) const {
    return true;
}

std::unique_ptr<LanguageModelResponse> ServerLanguageModel::streamResponse(
    const QString& instructions, const QString& prompt) {
    // The response is made first so that a failure while building the request has an object to
    // report on; it is returned even then and fails once the event loop runs.
    auto response = std::make_unique<ServerResponse>(network_, stallTimeout_);
    const auto settings = ModelServerSettings::read(defaults_);
    auto request = serverRequest(settings, QStringLiteral("/chat/completions"), *response);
    if (!request) {
        return response;
    }
    request->setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request->setRawHeader("Accept", "text/event-stream");
    QJsonObject body;
    // Without a model name the field is left out, and the server chooses the model.
    if (!settings.model.isEmpty()) {
        body.insert("model", settings.model);
    }
    body.insert("stream", true);
    // Two messages, the instructions in the system role and the prompt in the user role; "stream"
    // asks for the event stream that ChatCompletionStream parses.
    body.insert("messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", instructions}},
                                       QJsonObject{{"role", "user"}, {"content", prompt}}});
    response->start(*request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    return response;
}

// The same request rules as an answer, but a GET to /models whose only outcomes are finished or
// failed, with no snapshots.
std::unique_ptr<LanguageModelResponse> ServerLanguageModel::checkAvailability() {
    auto response = std::make_unique<ServerResponse>(network_, stallTimeout_);
    if (auto request = serverRequest(ModelServerSettings::read(defaults_),
                                     QStringLiteral("/models"), *response)) {
        response->probe(*request);
    }
    return response;
}

}  // namespace korvane
