#pragma once

#include "KorvaneKit/platform/Logger.h"

namespace korvane {

// The logger of the SQLite layer: category "Database".
const Logger& databaseLog();

}  // namespace korvane
