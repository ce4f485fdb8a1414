#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "Korvane/support/UserDefaults.h"

namespace korvane {

// The application's local settings that name the language model server explaining commands.
struct ModelServerSettings {
    static constexpr const char* endpointKey = "explain.endpoint";
    static constexpr const char* modelKey = "explain.model";
    static constexpr const char* keyFileKey = "explain.keyFile";

    // The base URL as typed ("http://127.0.0.1:8080/v1").
    QString endpoint;
    // Sent as the request's model; left out when empty.
    QString model;
    // The file holding the server's key; empty for none.
    QString keyFile;

    static ModelServerSettings read(const UserDefaults& defaults);
};

// Where an address may lead. Recorded commands may hold secrets and the explanation is
// promised to stay on this computer, so only http(s) to a loopback address without user
// information is used; anything else counts as not set.
struct EndpointCheck {
    // The usable base URL, without a trailing slash; none when refused or empty.
    std::optional<QUrl> url;
    // Why a non-empty address is refused, already translated; empty otherwise.
    QString problem;
    // The address for a log line: scheme, host and port only.
    QString loggable;

    static EndpointCheck of(const QString& endpoint);
};

// Whether `host` (as QUrl gives it) names this computer's loopback interface: "localhost",
// a dotted 127.x.y.z or ::1.
bool isLoopbackHost(const QString& host);

}  // namespace korvane
