#include "inspector/FakeModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

namespace korvane::testing {

FakeModelServer::FakeModelServer(Script script) : script_(std::move(script)) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->setParent(this);
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                ++disconnects_;
                socket->deleteLater();
            });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QString FakeModelServer::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(port());
}

void FakeModelServer::serve(QTcpSocket* socket) {
    if (socket->property("served").toBool()) {
        socket->readAll();
        return;
    }
    QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    socket->setProperty("received", received);
    const qsizetype headerEnd = received.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    Request request;
    const QList<QByteArray> lines = received.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.front().trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            request.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
        }
    }
    const qsizetype length = request.headers.value("content-length").toLongLong();
    if (received.size() < headerEnd + 4 + length) {
        return;
    }
    request.body = received.mid(headerEnd + 4, length);
    requests_.push_back(std::move(request));
    socket->setProperty("served", true);
    play(socket, 0);
}

void FakeModelServer::play(QTcpSocket* socket, size_t step) {
    if (step == script_.steps.size()) {
        if (!script_.hold) {
            socket->disconnectFromHost();
        }
        return;
    }
    const Step& next = script_.steps[step];
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(next.pauseMilliseconds, this, [this, guarded, step] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
            return;
        }
        const Step& current = script_.steps[step];
        if (current.ready && !current.ready()) {
            // Not yet: looks again shortly, without the pause.
            QTimer::singleShot(5, this, [this, guarded, step] {
                if (guarded) {
                    script_.steps[step].pauseMilliseconds = 0;
                    play(guarded, step);
                }
            });
            return;
        }
        guarded->write(current.bytes);
        guarded->flush();
        play(guarded, step + 1);
    });
}

FakeModelServer::Script FakeModelServer::stream(const std::vector<QByteArray>& events,
                                                int pauseMilliseconds) {
    Script script;
    script.steps.push_back(
        {"HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
         "Cache-Control: no-cache\r\nConnection: close\r\n\r\n"});
    for (const auto& event : events) {
        script.steps.push_back({"data: " + event + "\n\n", pauseMilliseconds});
    }
    return script;
}

QByteArray FakeModelServer::chunk(const QString& content, const QString& finishReason) {
    QJsonObject choice{{"index", 0}, {"delta", QJsonObject{{"content", content}}}};
    choice.insert("finish_reason",
                  finishReason.isEmpty() ? QJsonValue() : QJsonValue(finishReason));
    return QJsonDocument(QJsonObject{{"id", "x"}, {"choices", QJsonArray{choice}}})
        .toJson(QJsonDocument::Compact);
}

FakeModelServer::Script FakeModelServer::answer(int status, const QByteArray& body,
                                                const QByteArray& extraHeaders) {
    return {{{"HTTP/1.1 " + QByteArray::number(status) +
              " Status\r\nContent-Type: "
              "application/json\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
              "\r\n" + body}},
            false};
}

}  // namespace korvane::testing
