// Writes the benchmark fixture: a history database of 1,000,000 realistic rows created through
// the real schema migration and full-text triggers, and the same history as a zsh history
// file and as a zsh history listing for the import benchmarks.
//
//   generate_fixture [--force] [--rows N] <directory>
//
// Files written into <directory>: db.sqlite, zsh_history.txt (": <start>:<elapsed>;<command>"
// entries, as zsh writes its history file), zsh_listing.txt (what `history -D -t "%s"`
// prints, the input of `kovo import --shell zsh`) and fixture-version. Nothing is written
// when fixture-version already names this generator's version and row count.

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>

#include "HistoryFixture/HistoryGenerator.h"
#include "HistoryFixture/ZshHistory.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/ShellCommand.h"
#include "bench/support/BenchDatabase.h"

namespace {

// Raise this whenever a change here or in HistoryFixture/ changes the generated files, so that
// cached fixtures are generated again.
constexpr int fixtureVersion = 5;
// The fixed seed makes the generator emit the same rows each time. The stamp records only the
// version and the row count.
constexpr uint64_t fixtureSeed = 20240607;
constexpr int64_t defaultRows = 1'000'000;
// With 1,000,000 rows the loop commits ten times and opens a new transaction after each; the final
// COMMIT then closes an empty one.
constexpr int64_t rowsPerTransaction = 100'000;

// This is a plain insert because the database starts empty: a duplicate id fails the step, and
// check throws. The positions bound in generate follow this column order.
constexpr const char* insertSql =
    "INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, "
    "toPwd, elapsed, shell, uploadedTimestamp, ckRecordId, deleted) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// The standard data service (migration included) with access to its connection, so that a
// million rows go through one prepared statement.
class FixtureDataService : public korvane::DataService {
  public:
    using DataService::DataService;
    sqlite3* handle() { return database().connection().handle(); }
};

// Prepares once and finalizes on destruction. Copying is deleted so that finalize runs exactly
// once.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // With SQLITE_STATIC, SQLite keeps the pointer rather than a copy, so `value` must stay alive
    // until run(). Each row is bound and stepped within one callback call, and clear_bindings then
    // drops the pointers.
    void text(int position, const std::string& value) {
        check(sqlite3_bind_text(statement_, position, value.data(), static_cast<int>(value.size()),
                                SQLITE_STATIC));
    }
    // An empty optional binds NULL, so a missing histId, exitCode or elapsed is stored as NULL.
    void number(int position, std::optional<int64_t> value) {
        check(value ? sqlite3_bind_int64(statement_, position, *value)
                    : sqlite3_bind_null(statement_, position));
    }
    void null(int position) { check(sqlite3_bind_null(statement_, position)); }
    // Any step result other than SQLITE_DONE goes through check, which throws on errors. Reset and
    // clear_bindings leave every position NULL for the next row.
    void run() {
        if (const int result = sqlite3_step(statement_); result != SQLITE_DONE) {
            check(result);
        }
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }

  private:
    void check(int result) const {
        if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
            throw std::runtime_error(std::string("SQLite: ") + sqlite3_errmsg(db_));
        }
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Throws with the failing SQL and SQLite's message, freeing the message first.
void execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw std::runtime_error(std::string(sql) + ": " + text);
    }
}

// With the defaults this gives "korvane-bench-fixture 5 rows=1000000\n".
std::string stampText(int64_t rows) {
    return "korvane-bench-fixture " + std::to_string(fixtureVersion) +
           " rows=" + std::to_string(rows) + "\n";
}

// A missing stamp file reads as empty and never matches, and all three data files must also exist.
bool upToDate(const std::filesystem::path& directory, int64_t rows) {
    std::ifstream stamp(directory / "fixture-version");
    const std::string text((std::istreambuf_iterator<char>(stamp)),
                           std::istreambuf_iterator<char>());
    return text == stampText(rows) && std::filesystem::exists(directory / "db.sqlite") &&
           std::filesystem::exists(directory / "zsh_history.txt") &&
           std::filesystem::exists(directory / "zsh_listing.txt");
}

// Everything is written under .partial names and renamed at the end. The stamp is removed first,
// so an interrupted run leaves no stamp and is redone next time.
void generate(const std::filesystem::path& directory, int64_t rows) {
    const auto began = std::chrono::steady_clock::now();
    std::filesystem::create_directories(directory);
    std::filesystem::remove(directory / "fixture-version");
    const auto partial = directory / "db.sqlite.partial";
    korvane::bench::removeDatabase(partial);
    korvane::bench::removeDatabase(directory / "db.sqlite");
    // Private like the real file (its write-ahead log and shared memory take its mode).
    if (const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
    }

    std::ofstream historyFile(directory / "zsh_history.txt.partial", std::ios::binary);
    std::ofstream listing(directory / "zsh_listing.txt.partial", std::ios::binary);
    korvane::bench::HistoryStatistics statistics;
    std::set<std::string, std::less<>> programs;
    {
        // The inner scope closes the service and its connection before db.sqlite.partial is
        // renamed.
        auto database = std::make_unique<korvane::Database>(partial, false);
        database->openDatabase();
        FixtureDataService service(std::move(database), true);
        sqlite3* db = service.handle();
        // A negative cache_size is in KiB: -262144 gives a 256 MiB page cache.
        execute(db, "PRAGMA cache_size=-262144;");
        Statement insert(db, insertSql);
        // BEGIN IMMEDIATE takes the write lock up front rather than at the first insert.
        execute(db, "BEGIN IMMEDIATE TRANSACTION;");
        int64_t count = 0;
        korvane::bench::HistoryGenerator generator(fixtureSeed);
        // generate calls the callback once per row, in order, and returns the totals printed at
        // the end.
        statistics = generator.generate(rows, [&](const korvane::bench::FixtureRow& row) {
            insert.text(1, row.id);
            // A tombstone keeps only its id, uploadedTimestamp and deleted = 1; positions 2–12 and
            // 14 are NULL.
            if (row.tombstone) {
                for (int position = 2; position <= 12; ++position) {
                    insert.null(position);
                }
                insert.number(15, 1);
            } else {
                insert.number(2, row.histId);
                insert.text(3, row.cmd);
                insert.number(4, row.timestamp);
                insert.text(5, row.pwd);
                insert.text(6, row.sessionId);
                insert.text(7, row.user);
                insert.text(8, row.host);
                insert.number(9, row.exitCode);
                insert.text(10, row.toPwd);
                insert.number(11, row.elapsed);
                insert.text(12, row.shell);
                insert.number(15, 0);
            }
            insert.number(13, row.uploadedTimestamp);
            insert.null(14);
            insert.run();

            ++count;
            // Both zsh files get an entry for every row, tombstones included, with elapsed 0 when
            // the row has none.
            historyFile << korvane::bench::zsh::historyFileEntry(row.timestamp,
                                                                 row.elapsed.value_or(0), row.cmd);
            // Listing entries are numbered from 1, following `count`.
            listing << korvane::bench::zsh::listingEntry(count, row.timestamp,
                                                         row.elapsed.value_or(0), row.cmd);
            // The set exists only to count distinct programs for the summary.
            const auto program = korvane::ShellCommand::program(row.cmd);
            if (programs.find(program) == programs.end()) {
                programs.emplace(program);
            }
            if (count % rowsPerTransaction == 0) {
                execute(db, "COMMIT TRANSACTION;");
                execute(db, "BEGIN IMMEDIATE TRANSACTION;");
                std::cerr << "  " << count << " rows\n";
            }
        });
        // A TRUNCATE checkpoint copies the write-ahead log into the main file and empties the log,
        // so db.sqlite is complete on its own once renamed.
        execute(db, "COMMIT TRANSACTION;");
        execute(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    }
    // The streams are closed before their state is checked, so a failure while flushing buffered
    // output is also caught.
    historyFile.close();
    listing.close();
    if (!historyFile || !listing) {
        throw std::runtime_error("cannot write the zsh history files in " + directory.string());
    }
    // The stamp is written last, so it exists only beside all three renamed files.
    std::filesystem::rename(partial, directory / "db.sqlite");
    std::filesystem::rename(directory / "zsh_history.txt.partial", directory / "zsh_history.txt");
    std::filesystem::rename(directory / "zsh_listing.txt.partial", directory / "zsh_listing.txt");
    std::ofstream(directory / "fixture-version") << stampText(rows);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The size is in whole MB, from integer division by 1,048,576.
    std::cerr << "fixture: " << statistics.rows << " rows, " << statistics.sessions << " sessions, "
              << programs.size() << " distinct programs, " << statistics.secrets << " secrets, "
              << statistics.multiLine << " multi-line, " << statistics.imported << " imported, "
              << statistics.tombstones << " tombstones, " << statistics.notUploaded
              << " waiting for upload; "
              << std::filesystem::file_size(directory / "db.sqlite") / 1048576 << " MB in "
              << static_cast<int>(seconds) << " s\n";
}

}  // namespace

// Arguments apply in order: "--rows 5 --version" prints rows=5, while "--version --rows 5" prints
// the default count.
int main(int argc, char** argv) {
    bool force = false;
    int64_t rows = defaultRows;
    std::filesystem::path directory;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--force") {
            force = true;
        } else if (argument == "--rows" && i + 1 < argc) {
            rows = std::stoll(argv[++i]);
        } else if (argument == "--version") {
            std::cout << stampText(rows);
            return 0;
        } else if (!argument.starts_with("-") && directory.empty()) {
            directory = argument;
        } else {
            std::cerr << "usage: generate_fixture [--force] [--rows N] <directory>\n";
            return 64;
        }
    }
    // A missing directory, or a row count of zero or less, gets the usage message and exit code
    // 64.
    if (directory.empty() || rows <= 0) {
        std::cerr << "usage: generate_fixture [--force] [--rows N] <directory>\n";
        return 64;
    }
    try {
        // --force skips the stamp check and always regenerates.
        if (!force && upToDate(directory, rows)) {
            std::cerr << "fixture: " << directory.string() << " is up to date\n";
            return 0;
        }
        std::cerr << "fixture: generating " << rows << " rows in " << directory.string() << "\n";
        generate(directory, rows);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "generate_fixture: " << error.what() << "\n";
        return 1;
    }
}
