#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DatabaseValue.h"

namespace korvane {

// The operations that both a Database and a single connection offer, so that code can run
// against either. Every execution retries busy and locked failures (up to 5 executions).
class DatabaseEngine {
  public:
    virtual ~DatabaseEngine() = default;

    virtual DatabaseResult execute(const std::string& sql) = 0;
    virtual DatabaseResult execute(const std::string& sql,
                                   const std::vector<DatabaseValue>& parameters) = 0;
    virtual int64_t getLastInsertRowId() = 0;
};

}  // namespace korvane
