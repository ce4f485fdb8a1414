#include "KorvaneKit/platform/cloud/postgres/PostgresAddress.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>

#include <cstdlib>
#include <memory>
#include <sstream>

#include "KorvaneKit/platform/cloud/CloudError.h"

namespace korvane::cloud {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        items.push_back(item);
    }
    if (items.empty()) {
        items.emplace_back();
    }
    return items;
}

// An empty host is libpq's default socket; a path (or an abstract name) is a Unix socket.
// Loopback is recognized by address, never by how a name begins: "127.db.example.org" is a
// name like any other and may resolve to any machine.
bool isLocalHost(const std::string& host) {
    if (host.empty() || host.starts_with('/') || host.starts_with('@') || host == "localhost") {
        return true;
    }
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

}  // namespace

bool PostgresAddress::isPostgresURI(const std::string& backend) {
    return backend.starts_with("postgresql://") || backend.starts_with("postgres://");
}

PostgresAddress PostgresAddress::parse(const std::string& uri) {
    if (!isPostgresURI(uri)) {
        throw CloudError(code::invalidArguments, "a PostgreSQL address starts with postgresql://");
    }
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
        PQconninfoParse(uri.c_str(), &error), &PQconninfoFree);
    if (!parsed) {
        // libpq's message may quote parts of the text, which can hold a password.
        PQfreemem(error);
        throw CloudError(code::invalidArguments,
                         "the PostgreSQL address in cloud.json is not a valid postgresql:// URI");
    }
    PostgresAddress address;
    for (const auto* option = parsed.get(); option->keyword; ++option) {
        if (option->val) {
            address.options_[option->keyword] = option->val;
        }
    }
    if (address.options_.contains("password")) {
        throw CloudError(code::invalidArguments,
                         "the PostgreSQL address in cloud.json holds a password, which is not "
                         "used: remove it and keep the password in ~/.pgpass (or PGPASSWORD)");
    }
    const bool namesService =
        address.options_.contains("service") || !environment("PGSERVICE").empty();
    const bool hostGiven = address.options_.contains("host") ||
                           address.options_.contains("hostaddr") || !environment("PGHOST").empty();
    if (!address.options_.contains("sslmode") && environment("PGSSLMODE").empty() &&
        !(namesService && !hostGiven) && !address.isLocal()) {
        address.options_["sslmode"] = "verify-full";
    }
    if (!address.options_.contains("connect_timeout") && environment("PGCONNECT_TIMEOUT").empty()) {
        address.options_["connect_timeout"] = "10";
    }
    // A server that falls silent mid-request is given up after about a minute: a waiting
    // request is probed from 30 s of silence on, and data the server has not acknowledged
    // for 60 s ends the connection. A live server answers the probes however long a request
    // takes. Without these the system's defaults hold a request for hours.
    for (const auto& [option, value] :
         {std::pair{"keepalives_idle", "30"}, std::pair{"keepalives_interval", "10"},
          std::pair{"keepalives_count", "3"}, std::pair{"tcp_user_timeout", "60000"}}) {
        address.options_.try_emplace(option, value);
    }
    return address;
}

bool PostgresAddress::isLocal() const {
    const auto find = [&](const char* key, const char* variable) {
        const auto found = options_.find(key);
        return found != options_.end() ? found->second : environment(variable);
    };
    const std::string hosts = find("host", "PGHOST");
    const std::string hostAddresses = find("hostaddr", "PGHOSTADDR");
    const auto hostList = splitList(hosts);
    const auto addressList = splitList(hostAddresses);
    for (size_t i = 0; i < std::max(hostList.size(), addressList.size()); ++i) {
        // A numeric address, when given, is what is reached; the name only checks it.
        const std::string numeric = i < addressList.size() ? addressList[i] : "";
        const std::string name = i < hostList.size() ? hostList[i] : "";
        if (!isLocalHost(numeric.empty() ? name : numeric)) {
            return false;
        }
    }
    return true;
}

std::string PostgresAddress::displayText() const {
    const auto value = [&](const char* key) {
        const auto found = options_.find(key);
        return found != options_.end() ? found->second : std::string();
    };
    // Appended piece by piece: g++ 12 warns wrongly about chains of + on strings.
    std::string text = "postgresql://";
    if (const auto user = value("user"); !user.empty()) {
        text.append(user).append("@");
    }
    text.append(value("host").empty() ? value("hostaddr") : value("host"));
    if (const auto port = value("port"); !port.empty()) {
        text.append(":").append(port);
    }
    text.append("/").append(value("dbname"));
    if (const auto service = value("service"); !service.empty()) {
        text.append(" (service ").append(service).append(")");
    }
    return text;
}

}  // namespace korvane::cloud
