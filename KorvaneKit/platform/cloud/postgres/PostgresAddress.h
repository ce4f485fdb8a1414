#pragma once

#include <map>
#include <string>
#include <vector>

namespace korvane::cloud {

// The address of a store on a PostgreSQL server, from the backend text of cloud.json
// ("postgresql://…" or "postgres://…", libpq's URI form).
//
// Credentials come only through libpq's own sources (~/.pgpass, PGPASSWORD, a service file):
// an address that carries a password is refused, so that no password is ever written to a
// file of ours, a log or a message.
//
// Encryption: when the address reaches a host other than loopback or a Unix socket and
// neither the address nor PGSSLMODE names an sslmode, the connection asks for
// "verify-full" (an encrypted connection to a server whose certificate matches its name);
// libpq's own default, "prefer", would neither require encryption nor check the server. An
// sslmode given is used as written. A connect_timeout of 10 s applies unless one is given, and
// so do TCP keep-alives (probes from 30 s of silence, every 10 s, 3 unanswered end the
// connection) and a tcp_user_timeout of 60 s, so that a server gone silent mid-request is
// given up after about a minute.
class PostgresAddress {
  public:
    // Parses `uri`. Throws CloudError (12) when it is not a PostgreSQL URI or holds a
    // password; the message never repeats the text.
    static PostgresAddress parse(const std::string& uri);

    // Whether `backend` names a PostgreSQL server (by its scheme).
    static bool isPostgresURI(const std::string& backend);

    // The connection options handed to libpq, the defaults above included.
    const std::map<std::string, std::string>& options() const { return options_; }
    // The address for logs and messages: host, port, database and user.
    std::string displayText() const;
    // Whether the server is reached over a Unix socket or a loopback address only.
    bool isLocal() const;

  private:
    std::map<std::string, std::string> options_;
};

}  // namespace korvane::cloud
