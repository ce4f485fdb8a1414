#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KorvaneKit/storage/DataService.h"

namespace korvane {

// One command that a search of the intent found: the history row and its command line.
struct FoundCommand {
    std::string id;
    std::string command;

    bool operator==(const FoundCommand&) const = default;
};

// The history search that the desktop's search and automation tools run without a window: the
// newest distinct commands that match a full-text query. Display-free; the search provider
// program answers its D-Bus calls with it.
//
// An intent opens its own data service on its first search and keeps it, or the error that
// opening it raised, for every later search: a database that could not be opened stays
// unusable for the intent until the process ends. Searches from several threads run one after
// the other on that service.
class SearchIntent {
  public:
    using DataServiceFactory = std::function<std::unique_ptr<DataService>()>;

    static constexpr int64_t minimumLimit = 1;
    static constexpr int64_t maximumLimit = 100;

    // An intent whose data service `openDataService` creates on the first search.
    explicit SearchIntent(DataServiceFactory openDataService);

    SearchIntent(const SearchIntent&) = delete;
    SearchIntent& operator=(const SearchIntent&) = delete;

    // The intent of this process, over the standard data service of the shared database.
    static SearchIntent& processWide();

    // The command lines (without highlight markers) of the newest distinct commands that match
    // `query`, newest first, at most `limit` clamped to 1...100. A blank query lists the
    // newest distinct commands; tombstones are never listed. Throws the error that creating
    // the data service raised (the same one on every call once it failed), or the search's
    // error (DatabaseError, ApplicationError).
    std::vector<std::string> perform(const std::string& query, int64_t limit);

    // The same search, with the history row of each command.
    std::vector<FoundCommand> findCommands(const std::string& query, int64_t limit);

    // What the intent says about `count` found commands: "Here are the <count> latest matching
    // commands.", for one "Here is the latest matching command." or, for none, "No matching
    // commands found.".
    static std::string sentence(size_t count);

  private:
    DataService& dataService();

    DataServiceFactory openDataService_;
    std::once_flag opened_;
    std::unique_ptr<DataService> dataService_;
    std::exception_ptr creationError_;
};

}  // namespace korvane
