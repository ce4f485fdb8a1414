#pragma once

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

// The logger of the SQLite layer: category "Database".
const Logger& databaseLog();

// While one lives on a thread, SQLite's own log lines from that thread are written at debug
// level: for connections whose owner reports their failures in its own words (the cloud
// store, which a retry opens again and again), SQLite's lines would only repeat them.
class QuietSqliteLog {
  public:
    QuietSqliteLog();
    ~QuietSqliteLog();
    QuietSqliteLog(const QuietSqliteLog&) = delete;
    QuietSqliteLog& operator=(const QuietSqliteLog&) = delete;

    // Whether one lives on this thread.
    static bool active();
};

}  // namespace korvane
