#include "KorvaneKit/platform/cloud/postgres/PostgresConnection.h"

#include <libpq-fe.h>

#include <array>
#include <charconv>
#include <chrono>

#include "KorvaneKit/platform/Logger.h"

namespace korvane::cloud {
namespace {

const Logger& log() {
    static const Logger logger(Logger::korvaneSubsystem(), "PostgresStore");
    return logger;
}

constexpr Oid textType = 25, byteaType = 17, int8Type = 20;

// libpq's message on one line: its line breaks and the tabs that indent its hints ("…
// failed: Connection refused\n\tIs the server running…") become single spaces, so that a log
// line and an error shown to the user read as one sentence.
std::string trimmed(const char* message) {
    std::string text;
    bool space = false;
    for (const char* at = message ? message : ""; *at != '\0'; ++at) {
        if (*at == '\n' || *at == '\t' || *at == '\r' || *at == ' ') {
            space = !text.empty();
            continue;
        }
        if (space) {
            text += ' ';
            space = false;
        }
        text += *at;
    }
    return text;
}

}  // namespace

PostgresResult::PostgresResult(pg_result* result) : result_(result) {}
PostgresResult::~PostgresResult() {
    PQclear(result_);
}
PostgresResult::PostgresResult(PostgresResult&& other) noexcept : result_(other.result_) {
    other.result_ = nullptr;
}

int PostgresResult::rows() const {
    return PQntuples(result_);
}
bool PostgresResult::isNull(int row, int column) const {
    return PQgetisnull(result_, row, column) != 0;
}
std::string PostgresResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}
std::string PostgresResult::bytes(int row, int column) const {
    size_t length = 0;
    std::unique_ptr<unsigned char, decltype(&PQfreemem)> value(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column)),
                        &length),
        &PQfreemem);
    if (!value) {
        throw CloudError(code::internalError, "cannot read a stored value: out of memory");
    }
    return std::string(reinterpret_cast<const char*>(value.get()), length);
}
int64_t PostgresResult::integer(int row, int column) const {
    if (isNull(row, column)) {
        return 0;
    }
    // What the server sends is checked like any outside input: a value that is not a whole
    // number in range fails the request as the store's own error, which the sync engine
    // settles and tries again later, never as a library's exception it does not expect.
    const std::string value = text(row, column);
    int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || value.empty()) {
        throw CloudError(code::internalError,
                         "the PostgreSQL server sent a malformed number for a stored value");
    }
    return number;
}
bool PostgresResult::boolean(int row, int column) const {
    return text(row, column) == "t";
}

PostgresParameter PostgresParameter::integer(int64_t value) {
    return {Kind::integer, std::to_string(value)};
}

PostgresConnection::PostgresConnection(const PostgresAddress& address)
    : display_(address.displayText()) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : address.options()) {
        keywords.push_back(keyword.c_str());
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    connection_ = PQconnectdbParams(keywords.data(), values.data(), 0);
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
        const std::string message =
            connection_ ? trimmed(PQerrorMessage(connection_)) : "out of memory";
        PQfinish(connection_);
        connection_ = nullptr;
        // Whoever asked logs the error thrown, which says the same.
        log().debug("Cannot connect to {}: {}", Public(display_), Public(message));
        throw CloudError(code::networkUnavailable,
                         "cannot connect to the PostgreSQL server " + display_ + ": " + message);
    }
    // Our notices (an existing table at set-up) are of no use to anyone.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
}

PostgresConnection::~PostgresConnection() {
    PQfinish(connection_);
}

bool PostgresConnection::isOpen() const {
    return !broken_ && connection_ && PQstatus(connection_) == CONNECTION_OK;
}

void PostgresConnection::cancel() {
    std::lock_guard lock(cancelMutex_);
    cancelled_ = true;
    std::unique_ptr<PGcancel, decltype(&PQfreeCancel)> handle(PQgetCancel(connection_),
                                                              &PQfreeCancel);
    if (handle) {
        std::array<char, 256> error{};
        PQcancel(handle.get(), error.data(), static_cast<int>(error.size()));
    }
}

PostgresResult PostgresConnection::execute(const std::string& sql,
                                           const std::vector<PostgresParameter>& parameters) {
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (const auto& parameter : parameters) {
        using Kind = PostgresParameter::Kind;
        types.push_back(parameter.kind == Kind::bytes     ? byteaType
                        : parameter.kind == Kind::integer ? int8Type
                                                          : textType);
        values.push_back(parameter.value.data());
        lengths.push_back(static_cast<int>(parameter.value.size()));
        formats.push_back(parameter.kind == Kind::bytes ? 1 : 0);
    }
    const int sent =
        PQsendQueryParams(connection_, sql.c_str(), static_cast<int>(parameters.size()),
                          types.data(), values.data(), lengths.data(), formats.data(), 0);
    return check(sent ? collect() : nullptr);
}

void PostgresConnection::execute(const std::string& sql) {
    check(PQsendQuery(connection_, sql.c_str()) ? collect() : nullptr);
}

pg_result* PostgresConnection::collect() {
    // The first error is the server's reason (a shutdown, say); the connection's loss that
    // may follow it would hide its state, as PQexec's last result does.
    const auto failed = [](const pg_result* result) {
        const auto status = PQresultStatus(result);
        return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
    };
    pg_result* kept = nullptr;
    while (pg_result* result = PQgetResult(connection_)) {
        if (kept && failed(kept)) {
            PQclear(result);
            continue;
        }
        PQclear(kept);
        kept = result;
    }
    return kept;
}

PostgresResult PostgresConnection::check(pg_result* raw) {
    PostgresResult result(raw);
    const auto status = PQresultStatus(raw);
    if (raw && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
        return result;
    }
    const bool cancelled = cancelled_.exchange(false);
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlState = state ? state : "";
    const std::string message = trimmed(raw ? PQresultErrorMessage(raw) : nullptr).empty()
                                    ? trimmed(PQerrorMessage(connection_))
                                    : trimmed(PQresultErrorMessage(raw));
    if (sqlState == "57014" && cancelled) {
        throw CloudError(code::accountTemporarilyUnavailable,
                         "the request to the PostgreSQL server was cancelled");
    }
    if (sqlState == "57P01" || sqlState == "57P03") {
        // The server ends the connection with this error.
        broken_ = true;
        throw CloudError(code::serviceUnavailable,
                         "the PostgreSQL server is shutting down or starting: " + message);
    }
    if (sqlState == "55P03" || sqlState == "40001" || sqlState == "40P01" || sqlState == "57014") {
        throw CloudError(code::zoneBusy, "the PostgreSQL server is busy: " + message,
                         std::chrono::seconds(1));
    }
    if (sqlState == "42P01") {
        // Only the store's own tables are named: they went (the database was dropped and
        // created again, or emptied). Opening the store again sets them up as on first use.
        throw CloudError(code::notAuthenticated,
                         "the tables of the store at " + display_ + " are gone: " + message);
    }
    if (sqlState == "53100") {
        throw CloudError(code::quotaExceeded, "the PostgreSQL server is full: " + message);
    }
    // An error without a state comes from libpq itself: the connection broke, even where
    // libpq has not marked it so yet. The next request connects again.
    if (sqlState.empty()) {
        broken_ = true;
        log().debug("Lost the connection to {}: {}", Public(display_), Public(message));
        throw CloudError(code::networkFailure, "lost the connection to the PostgreSQL server " +
                                                   display_ + ": " + message);
    }
    throw CloudError(code::internalError, "PostgreSQL failure (" + sqlState + "): " + message);
}

}  // namespace korvane::cloud
