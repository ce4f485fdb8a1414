#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "KorvaneKit/insights/Calendar.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/support/Date.h"
#include "KorvaneWidget/ShellActivityEntry.h"

namespace korvane {

// The statement that finds today's most used program word: one argument, the start of today
// in whole seconds.
extern const char* const topProgramQuery;

// How a load reaches the database: opening its service, and running one statement on it.
// The defaults open a read-only service of the shared database (DataService::readOnly) and
// run DataService::query; tests wrap them.
struct ShellActivitySource {
    std::function<std::unique_ptr<DataService>()> open;
    std::function<DatabaseResult(DataService&, const std::string& sql,
                                 const std::vector<DatabaseValue>& arguments, std::stop_token)>
        query;

    static ShellActivitySource shared(Env& env = Env::defaultEnv());
};

// Builds the entry for `now` from the shared database, reading only: today's totals, the
// hour slots of the last 60 days (streak and the last seven days) and today's most used
// program, in that order. Never throws: a failing step is logged ("failed to load the
// widget's activity: …") and ends the load with what the steps before had filled. A stop
// request ends it the same way without logging.
ShellActivityEntry loadEntry(Date now, const Calendar& calendar,
                             const ShellActivitySource& source = ShellActivitySource::shared(),
                             std::stop_token stop = {});

// When the entry made at `now` is due to be replaced: 15 minutes later, or one second after
// the next local midnight when that comes first, so that a new day starts from zero.
Date timelineReloadDate(Date now, const Calendar& calendar);

}  // namespace korvane
