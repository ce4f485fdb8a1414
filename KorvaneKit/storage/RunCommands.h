#pragma once

#include <string>
#include <vector>

#include "KorvaneKit/storage/Database.h"

namespace korvane {

// The command texts as stored of the live rows among `ids`: one entry per row found whose
// cmd is not empty (tombstones and session starts give none), in no fixed order. Deleting
// or counting "all runs" by these texts, rather than by a displayed text, never reaches
// another command whose stored text only looks the same once highlight markers are removed.
std::vector<std::string> storedCommandsOf(Database& database, const std::vector<std::string>& ids);

}  // namespace korvane
