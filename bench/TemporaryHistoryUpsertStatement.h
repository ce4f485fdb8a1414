#pragma once

#include <string>

// TEMPORARY, in this branch only: stands in for the declaration that
// KorvaneKit/storage/HistoryColumns.h is about to get. Once it has, delete this file and
// TemporaryHistoryUpsertStatement.cpp, and include HistoryColumns.h where this is included.
namespace korvane {

// The statement that stores one history record (an upsert on its id), as
// DataService::saveHistory runs it.
const std::string& historyUpsertStatement();

}  // namespace korvane
