#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <vector>

namespace korvane::testing {

// An OpenAI-compatible model server for the tests, on 127.0.0.1 and an ephemeral port. It
// answers every request with the same script (bytes, pauses, then a close or a hold), records
// what it received and notices when a client goes away.
class FakeModelServer : public QObject {
    Q_OBJECT

  public:
    struct Step {
        QByteArray bytes;
        // Waited before the bytes are written.
        int pauseMilliseconds = 0;
        // Then, when set, waited for until it holds (what the client has shown so far).
        std::function<bool()> ready;
    };
    struct Script {
        std::vector<Step> steps;
        // Keeps the connection open after the last step instead of closing it.
        bool hold = false;
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    FakeModelServer() : FakeModelServer(Script()) {}
    explicit FakeModelServer(Script script);

    quint16 port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>/v1".
    QString endpoint() const;
    void setScript(Script script) { script_ = std::move(script); }

    const std::vector<Request>& requests() const { return requests_; }
    int connections() const { return connections_; }
    int disconnects() const { return disconnects_; }

    // A streamed answer: status 200, then each event as "data: <event>\n\n", one step each.
    static Script stream(const std::vector<QByteArray>& events, int pauseMilliseconds = 0);
    // One chunk carrying `content` (and a finish reason when not empty).
    static QByteArray chunk(const QString& content, const QString& finishReason = {});
    // A complete answer of status `status` with `body`.
    static Script answer(int status, const QByteArray& body, const QByteArray& extraHeaders = {});

  private:
    void serve(QTcpSocket* socket);
    void play(QTcpSocket* socket, size_t step);

    QTcpServer server_;
    Script script_;
    std::vector<Request> requests_;
    int connections_ = 0;
    int disconnects_ = 0;
};

}  // namespace korvane::testing
