// The search path of `kovo search` and the history list: free text as a full-text query
// (with the quoted retry) over a database whose rows hold the same text, and the highlighted
// display values of what it finds. The first byte chooses the filters; the rest is the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "KorvaneKit/storage/DatabaseError.h"
#include "KorvaneKit/storage/DatabaseValue.h"
#include "fuzz/FuzzSupport.h"

using namespace korvane;
using namespace korvane::fuzzing;

namespace {

DataService& service() {
    static const std::unique_ptr<DataService> shared = [] {
        auto created = inMemoryDataService();
        const char* commands[] = {
            "git status",      "ls -la /tmp",        "echo \"quoted\" 'single'",
            "grep -R 'a*b' .", "päckchen ünïcode ✓", "NEAR AND OR NOT"};
        int64_t n = 0;
        for (const char* command : commands) {
            ++n;
            created->saveHistory(HistoryItem("row" + std::to_string(n), n, command,
                                             dateFromSecondsSince1970(1'700'000'000 + n), "/home",
                                             "s", "me", "box", n % 2, "/home", 1, "zsh"));
        }
        return created;
    }();
    return *shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t choice = data[0];
    const std::string text(bytesAsText(data + 1, size - 1));
    DataService& db = service();

    // The text is also a stored command, directory, user and host, so that matches and
    // highlights fall inside it.
    db.saveHistory(HistoryItem("row-fuzz", 99, text, dateFromSecondsSince1970(1'800'000'000), text,
                               "s", text, text, 0, text, 1, "zsh"));

    const HistorySearchFilters filters{
        .limit = (choice & 1) ? 3 : 100,
        .sessionId = (choice & 2) ? std::optional<std::string>("s") : std::nullopt,
        .pwd = (choice & 4) ? std::optional<std::string>(text) : std::nullopt,
        .includeSessionStart = (choice & 8) != 0,
        .includeDeleted = (choice & 16) != 0,
        .groupDuplicateCommands = (choice & 32) != 0,
        .hideFailedCommands = (choice & 64) != 0,
    };
    try {
        for (const HistoryItem& item : db.searchHistory(text, filters)) {
            require(item.cmdCleaned().size() <= item.cmd().size());
        }
    } catch (const DatabaseError&) {
        // A query that not even its quoted form makes valid: the search's failure to report.
    }

    // The quoted form is the retry of every rejected query: FTS5 must accept it.
    const std::string quoted = DataService::quotedFTSQuery(text);
    if (!quoted.empty()) {
        try {
            db.execute("SELECT count(*) FROM history_fts WHERE history_fts MATCH ?",
                       {DatabaseValue::fromString(quoted)});
        } catch (const DatabaseError&) {
            violated();
        }
    }
    return 0;
}
