#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "KorvaneKit/platform/cloud/CloudError.h"
#include "KorvaneKit/platform/cloud/postgres/PostgresAddress.h"

struct pg_conn;
struct pg_result;

namespace korvane::cloud {

// The rows of one finished statement.
class PostgresResult {
  public:
    explicit PostgresResult(pg_result* result);
    ~PostgresResult();
    PostgresResult(PostgresResult&& other) noexcept;
    PostgresResult(const PostgresResult&) = delete;
    PostgresResult& operator=(const PostgresResult&) = delete;
    PostgresResult& operator=(PostgresResult&&) = delete;

    int rows() const;
    bool isNull(int row, int column) const;
    std::string text(int row, int column) const;
    // A bytea column (results are asked for in binary form).
    std::string bytes(int row, int column) const;
    int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const;

  private:
    pg_result* result_;
};

// A parameter of a statement: text, bytes (bytea) or an integer (int8).
struct PostgresParameter {
    enum class Kind { text, bytes, integer };
    Kind kind = Kind::text;
    std::string value;

    static PostgresParameter text(std::string value) { return {Kind::text, std::move(value)}; }
    static PostgresParameter bytes(std::string value) { return {Kind::bytes, std::move(value)}; }
    static PostgresParameter integer(int64_t value);
};

// One libpq connection to the server of an address. Not shared between threads, except
// for cancel(), which any thread may call.
//
// Failures throw CloudError with the layer's codes: 3 when no connection can be made (libpq's
// message is logged), 4 when the connection is lost during a request, 6 while the server
// shuts down or recovers, 23 for a lock, serialization or statement time-out, 20 for a
// request cancelled through cancel(), 25 for a full disk, 9 for a table that is not there
// (the store's tables went with their database), 1 for anything else.
class PostgresConnection {
  public:
    // Connects; throws CloudError (3) when that fails.
    explicit PostgresConnection(const PostgresAddress& address);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // Runs one statement with parameters; results come in binary form.
    PostgresResult execute(const std::string& sql,
                           const std::vector<PostgresParameter>& parameters);
    // Runs statements without parameters (results in text form).
    void execute(const std::string& sql);

    // Whether the connection still stands.
    bool isOpen() const;
    // Cancels the request running now, if any; it then fails with code 20.
    void cancel();

    pg_conn* handle() const { return connection_; }

  private:
    // The results of the request just sent: its first error, else its last result.
    pg_result* collect();
    PostgresResult check(pg_result* result);

    pg_conn* connection_ = nullptr;
    std::string display_;
    std::mutex cancelMutex_;
    std::atomic<bool> cancelled_ = false;
    bool broken_ = false;
};

}  // namespace korvane::cloud
