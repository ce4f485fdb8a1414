// A second process of the system for the library's tests: it posts notifications or plays
// the agent's side of the log exchange, as another program of the system would.
//
//   KorvaneKitHelper post NAME...      posts each name once, in order
//   KorvaneKitHelper answer-logs N     logs a few fixed messages as the agent, posts
//                                      "KorvaneKitHelper.listening" once it hears requests,
//                                      then answers N log requests (status 1 when they do not
//                                      come within a minute)
//   KorvaneKitHelper log-sample        logs a debug line, a notice with a private value and
//                                      SQLite's complaint about a bad statement, in a process
//                                      where SQLite starts with the library's log hook
//   KorvaneKitHelper fill-store FILE   makes a cloud store at FILE that holds little more than
//                                      its schema and offers it a batch of large records, which
//                                      it refuses one by one (SQLite's log hook set as above)
//   KorvaneKitHelper recover-wal FILE  a child writes a database at FILE and dies without
//                                      closing it; then the library opens and reads it, which
//                                      replays the write-ahead log (log hook set as above)
//   KorvaneKitHelper recover-notebooks FILE
//                                      the same with a notebook store at FILE, which a store
//                                      then opens as the process's first use of SQLite, with
//                                      no log hook set beforehand; prints how many objects it
//                                      read
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "KorvaneKit/Configuration.h"
#include "KorvaneKit/notebooks/NotebookStoreFile.h"
#include "KorvaneKit/platform/Env.h"
#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/platform/RunningApplications.h"
#include "KorvaneKit/platform/cloud/SqliteStore.h"
#include "KorvaneKit/storage/Connection.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/sync/HelperLogs.h"

using namespace korvane;

namespace {

int answerLogs(int count) {
    Logger::setProgram("KorvaneKitHelper", configuration::agentBundleIdentifier);
    Logger::application().notice("agent started for {}", Private("secret-user-value"));
    Logger::application().error("two lines:\n{}", Public("second line"));
    Logger("com.example.library", "Library").notice("a message of a library");

    auto requests = ProcessNotification::notifications(ProcessNotification::exportHelperLogs());
    // Announced only once the listener is registered, so that a test that waits for the
    // agent to be running can post its request right away.
    const runningApplications::Presence presence(configuration::agentBundleIdentifier);
    ProcessNotification::post("KorvaneKitHelper.listening");
    std::stop_source giveUp;
    std::jthread limit([&giveUp](std::stop_token done) {
        Env::defaultEnv().sleep(std::chrono::minutes(1), done);
        giveUp.request_stop();
    });
    for (int answered = 0; answered < count; ++answered) {
        if (!requests.next(giveUp.get_token())) {
            return 1;
        }
        HelperLogs::answerRequest();
    }
    return 0;
}

int logSample() {
    const Logger log("org.example.test", "Probe");
    log.debug("debug line {}", Public("d"));
    log.notice("user {} ran {} for {} ms", Public("ann"), Private("export TOKEN=s3cret"), 42);
    Database database("", true);
    database.openDatabase();
    try {
        database.execute("SELEC 1");
    } catch (const DatabaseError&) {
    }
    return 0;
}

int fillStore(const std::filesystem::path& file) {
    installSqliteLogHook();
    const cloud::RecordZoneID zone{"org.korvane.history.v2"};
    cloud::SqliteStore(file).saveZone(zone, "me");
    const auto pages = static_cast<int>(std::filesystem::file_size(file) / 4096) + 2;
    cloud::SqliteStore full(file, cloud::SqliteStore::Options{.maxPageCount = pages});
    std::vector<cloud::RecordSave> saves;
    for (int i = 0; i < 5; ++i) {
        saves.push_back(cloud::RecordSave{.recordType = "history_encrypted",
                                          .recordID = {"big" + std::to_string(i), zone},
                                          .sealedValues = std::string(64 * 1024, 'x')});
    }
    int refused = 0;
    for (const auto& result : full.saveRecords(saves, "me")) {
        refused += std::holds_alternative<cloud::CloudError>(result) ? 1 : 0;
    }
    std::cout << refused << " refused\n";
    return 0;
}

int recoverWal(const std::filesystem::path& file) {
    installSqliteLogHook();
    const pid_t child = ::fork();
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        const int result = sqlite3_exec(db,
                                        "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                                        "CREATE TABLE t(x); INSERT INTO t VALUES (1);",
                                        nullptr, nullptr, nullptr);
        // Gone without closing, as a crash leaves it: the write is only in the log.
        ::_exit(result == SQLITE_OK ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) {
        return 1;
    }
    Database database(file, false);
    database.openDatabase();
    database.execute("SELECT count(*) FROM t");
    return 0;
}

int recoverNotebooks(const std::filesystem::path& file) {
    const pid_t child = ::fork();
    if (child == 0) {
        NotebookStoreFile store(file);
        store.open();
        store.save(StoreSnapshot{
            .upserts = {StoredObject{.kind = EntityKind::folder, .id = "F1", .seq = 1}}});
        // Gone without closing, as a crash leaves it: the save is only in the log.
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0) {
        return 1;
    }
    NotebookStoreFile store(file);
    std::cout << store.open().objects.size() << " objects\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "post") {
        for (int i = 2; i < argc; ++i) {
            ProcessNotification::post(argv[i]);
        }
        return 0;
    }
    if (command == "answer-logs" && argc == 3) {
        return answerLogs(std::stoi(argv[2]));
    }
    if (command == "log-sample" && argc == 2) {
        return logSample();
    }
    if (command == "fill-store" && argc == 3) {
        return fillStore(argv[2]);
    }
    if (command == "recover-wal" && argc == 3) {
        return recoverWal(argv[2]);
    }
    if (command == "recover-notebooks" && argc == 3) {
        return recoverNotebooks(argv[2]);
    }
    std::cerr << "usage: KorvaneKitHelper post NAME... | answer-logs COUNT | log-sample | "
                 "fill-store FILE | recover-wal FILE | recover-notebooks FILE\n";
    return 64;
}
