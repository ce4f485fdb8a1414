// Writes the header through which the plain C floors (bench/*_floor.c, bench/db_holder.c) run
// the library's own SQL, so that no floor keeps a copy of a statement that can go stale:
//
//   print_floor_statements <header>
//
// The history upsert is historyUpsertStatement(), checked against what DataService::saveHistory
// runs. The connection settings, the transaction statements and the upkeep after an import are
// what the library's connection runs on a scratch database, read from SQLite's statement
// trace, since the library keeps those texts to itself. The import's batch size and pause are
// those of the library's ImportBatch. The header is written only when its text changes, so that the
// floors are not compiled again for nothing.
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/HistoryColumns.h"
#include "KorvaneKit/storage/HistoryItem.h"
#include "KorvaneKit/storage/ImportBatch.h"
#include "KorvaneKit/storage/Transactions.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder, removed with its contents at the end.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "korvane-floor-statements-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch folder");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Records the statements that connections opened after its creation start to run. Only one
// may exist at a time.
class StatementTrace {
  public:
    StatementTrace() { sqlite3_auto_extension(entryPoint()); }
    ~StatementTrace() { sqlite3_cancel_auto_extension(entryPoint()); }
    StatementTrace(const StatementTrace&) = delete;
    StatementTrace& operator=(const StatementTrace&) = delete;

    // The statements that `action` runs, in order.
    std::vector<std::string> of(const std::function<void()>& action) {
        recorded().clear();
        action();
        return std::exchange(recorded(), {});
    }

  private:
    // SQLite takes every extension entry point as a function without arguments.
    static void (*entryPoint())() { return reinterpret_cast<void (*)()>(&attach); }

    static int attach(sqlite3* db, const char**, const sqlite3_api_routines*) {
        return sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traced, nullptr);
    }

    static int traced(unsigned, void*, void*, void* text) {
        const std::string sql = static_cast<const char*>(text);
        // The steps of a trigger come as comments that name it; they are not ours to run.
        if (!sql.starts_with("--")) {
            recorded().push_back(sql);
        }
        return 0;
    }

    static std::vector<std::string>& recorded() {
        static std::vector<std::string> statements;
        return statements;
    }
};

std::string only(const std::vector<std::string>& statements, const std::string& what) {
    if (statements.size() != 1) {
        throw std::runtime_error(what + " ran " + std::to_string(statements.size()) +
                                 " statements, not one");
    }
    return statements.front();
}

std::string joined(const std::vector<std::string>& statements) {
    std::string text;
    for (const auto& statement : statements) {
        text += statement;
    }
    return text;
}

// `text` as a C string literal, one source line per line of the text.
std::string cLiteral(const std::string& text) {
    std::string literal = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                literal += "\\\"";
                break;
            case '\\':
                literal += "\\\\";
                break;
            case '\n':
                literal += "\\n\" \\\n    \"";
                break;
            case '\t':
                literal += "\\t";
                break;
            default:
                literal += c;
        }
    }
    return literal + "\"";
}

struct Statements {
    int64_t busyTimeoutMilliseconds = 0;
    std::string connectionSettings;
    std::string beginImmediate;
    std::string commit;
    std::string historyUpsert;
    std::string optimizeFullTextIndex;
    std::string truncateWriteAheadLog;
};

Statements libraryStatements() {
    const ScratchFolder scratch;
    // The library's log files go there as well, not into the user's container.
    ::setenv("KORVANE_CONTAINER", scratch.path().c_str(), 1);
    StatementTrace trace;
    auto database = std::make_unique<korvane::Database>(scratch.path() / "db.sqlite", false);
    Statements statements;
    statements.connectionSettings = joined(trace.of([&] { database->openDatabase(); }));
    korvane::DataService service(std::move(database), true);
    statements.busyTimeoutMilliseconds =
        service.database().connection().busyPolicy().busyTimeout.count();
    std::optional<korvane::WriteTransaction> transaction;
    statements.beginImmediate =
        only(trace.of([&] { transaction.emplace(service.database()); }), "WriteTransaction");
    const auto save = trace.of([&] {
        service.saveHistory(korvane::HistoryItem("floor-statements", 1, "true",
                                                 korvane::dateFromSecondsSince1970(1'700'000'000),
                                                 "/", "session", "user", "host", 0, "/", 1, "zsh"));
    });
    statements.commit =
        only(trace.of([&] { transaction->commit(); }), "WriteTransaction::commit()");
    statements.optimizeFullTextIndex =
        only(trace.of([&] { service.optimizeFullTextIndex(); }), "optimizeFullTextIndex()");
    statements.truncateWriteAheadLog =
        only(trace.of([&] { service.truncateWriteAheadLog(); }), "truncateWriteAheadLog()");

    statements.historyUpsert = korvane::historyUpsertStatement();
    if (std::find(save.begin(), save.end(), statements.historyUpsert) == save.end()) {
        throw std::runtime_error(
            "historyUpsertStatement() is not the statement that saveHistory() runs");
    }
    return statements;
}

std::string header(const Statements& statements) {
    const auto pauseMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       korvane::ImportBatch::defaultLockPause)
                                       .count();
    std::ostringstream text;
    text << "/* Written by bench/print_floor_statements from the library: do not edit. */\n"
         << "#ifndef KORVANE_FLOOR_STATEMENTS_H\n"
         << "#define KORVANE_FLOOR_STATEMENTS_H\n\n"
         << "/* Every connection: its busy timeout, then the statements it runs on opening. */\n"
         << "#define KORVANE_BUSY_TIMEOUT_MS " << statements.busyTimeoutMilliseconds << "\n"
         << "#define KORVANE_SQL_CONNECTION_SETTINGS " << cLiteral(statements.connectionSettings)
         << "\n\n"
         << "#define KORVANE_SQL_BEGIN_IMMEDIATE " << cLiteral(statements.beginImmediate) << "\n"
         << "#define KORVANE_SQL_COMMIT " << cLiteral(statements.commit) << "\n\n"
         << "/* The upsert of one history record; its parameters are the columns it names, in\n"
         << " * their order. */\n"
         << "#define KORVANE_SQL_HISTORY_UPSERT \\\n    " << cLiteral(statements.historyUpsert)
         << "\n\n"
         << "/* The upkeep at the end of an import. */\n"
         << "#define KORVANE_SQL_OPTIMIZE_FULL_TEXT_INDEX "
         << cLiteral(statements.optimizeFullTextIndex) << "\n"
         << "#define KORVANE_SQL_TRUNCATE_WRITE_AHEAD_LOG "
         << cLiteral(statements.truncateWriteAheadLog) << "\n\n"
         << "/* kovo import commits after every so many rows, then leaves the write lock free for\n"
         << " * a pause. */\n"
         << "#define KORVANE_IMPORT_ROWS_PER_COMMIT " << korvane::ImportBatch::rowsPerCommit << "\n"
         << "#define KORVANE_IMPORT_PAUSE_MS " << pauseMilliseconds << "\n\n"
         << "#endif\n";
    return text.str();
}

void writeIfChanged(const fs::path& path, const std::string& text) {
    std::ifstream existing(path, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(existing)),
                          std::istreambuf_iterator<char>());
    if (existing && old == text) {
        return;
    }
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << text;
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: print_floor_statements <header>\n";
        return 64;
    }
    try {
        writeIfChanged(argv[1], header(libraryStatements()));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "print_floor_statements: " << error.what() << "\n";
        return 1;
    }
}
