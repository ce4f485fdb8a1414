/*
 * Builds the screenshot fixture: a fresh SQLite history filled from the benchmark generator plus
 * the awkward and showcase rows, and a fixed set of folders and notebooks. write deletes any
 * earlier database files, inserts every row through one DataService inside a single write
 * transaction, and returns a clock time derived from the newest timestamp it stored. values turns
 * a row into the bound parameters of insertSql, so its order must follow that column list.
 */
#include "Screenshots/ScreenshotFixture.h"

#include <map>

#include "HistoryFixture/HistoryGenerator.h"
#include "KorvaneKit/platform/Paths.h"
#include "KorvaneKit/storage/DataService.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/storage/SecretRedactor.h"
#include "KorvaneKit/storage/Transactions.h"

namespace korvane::screenshots {

namespace {

// Fourteen placeholders for fifteen columns, because ckRecordId is always NULL; values() must
// return exactly fourteen values in this order, with timestamp at index 3.
constexpr const char* insertSql =
    "INSERT INTO history (id, histId, cmd, timestamp, pwd, sessionId, user, host, exitCode, "
    "toPwd, elapsed, shell, uploadedTimestamp, ckRecordId, deleted) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?)";

std::vector<DatabaseValue> values(const bench::FixtureRow& row) {
    using V = DatabaseValue;
    // A tombstone keeps only its id, its upload time and deleted = 1, and every other bound column
    // is a null DatabaseValue.
    if (row.tombstone) {
        return {V::fromString(row.id),
                V(),
                V(),
                V(),
                V(),
                V(),
                V(),
                V(),
                V(),
                V(),
                V(),
                V(),
                V::fromInt(row.uploadedTimestamp),
                V::fromInt(int64_t{1})};
    }
    // A live row binds every field in the order of insertSql, with deleted = 0.
    return {V::fromString(row.id),
            V::fromInt(row.histId),
            V::fromString(row.cmd),
            V::fromInt(row.timestamp),
            V::fromString(row.pwd),
            V::fromString(row.sessionId),
            V::fromString(row.user),
            V::fromString(row.host),
            V::fromInt(row.exitCode),
            V::fromString(row.toPwd),
            V::fromInt(row.elapsed),
            V::fromString(row.shell),
            V::fromInt(row.uploadedTimestamp),
            V::fromInt(int64_t{0})};
}

}  // namespace

const std::vector<std::string>& ScreenshotFixture::awkwardCommands() {
    // Built on the first call and reused, so every caller sees the same strings in the same order;
    // the third holds 280 x's.
    static const std::vector<std::string> commands = {
        "echo '<img src=x onerror=alert(1)>'",
        "echo '<a href=\"file:///etc/passwd\">x</a>'",
        "printf '%s\\n' " + std::string(280, 'x') + " | wc -c",
        "for file in *.log; do\n  gzip \"$file\"\ndone",
        "echo 'cafe\xCC\x81 nai\xCC\x88ve \xF0\x9F\x9A\x80 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92"
        "\xBB'",
        "export GITHUB_TOKEN=" + std::string(SecretRedactor::placeholder),
    };
    return commands;
}

std::chrono::system_clock::time_point ScreenshotFixture::write(
    const std::filesystem::path& container) {
    const auto file = paths::korvaneDataDirectory(container) / "db.sqlite";
    // Removing the -wal and -shm companions too keeps a write-ahead log left by an earlier run out
    // of the new file.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::remove(file.string() + suffix);
    }
    auto database = std::make_unique<Database>(file, false);
    database->openDatabase();
    DataService service(std::move(database), true);
    // newest is the largest timestamp among the live generated rows, and last is the live row
    // generated last; the added rows copy the rest of their fields from last. If every generated
    // row were a tombstone, they would start from a default row and timestamp 0.
    int64_t newest = 0;
    bench::FixtureRow last;
    {
        WriteTransaction transaction(service.database());
        bench::HistoryGenerator generator(seed);
        generator.generate(generatedRows, [&](const bench::FixtureRow& row) {
            service.execute(insertSql, values(row));
            if (!row.tombstone) {
                newest = std::max(newest, row.timestamp);
                last = row;
            }
        });
        int64_t number = 0;
        for (const auto& command : awkwardCommands()) {
            bench::FixtureRow row = last;
            ++number;
            // With generated newest T, awkward row n gets histId last.histId + n and timestamp T +
            // 7n, so the six commands land at T+7 through T+42 in list order; only the third has
            // exit code 1.
            row.id = "SCREENSHOT-AWKWARD-" + std::to_string(number);
            row.histId = last.histId + number;
            row.cmd = command;
            row.timestamp = newest + number * 7;
            row.exitCode = number == 3 ? 1 : 0;
            row.elapsed = number;
            // Reset so each added row reads as not yet uploaded, whatever last had.
            row.uploadedTimestamp.reset();
            row.tombstone = false;
            service.execute(insertSql, values(row));
        }
        // newest now equals the last awkward row's timestamp, T+42 with six commands.
        newest += number * 7;
        // The History list's showcase, newest of all: "git" in the command, user, host and
        // directory, every user and host combination, every exit-code style, durations of
        // 0, 3725 and 90000 s, runs without exit code, duration or time, and 11 lines.
        std::string eleven = "git commit -F- <<'EOF'";
        for (int line = 2; line <= 10; ++line) {
            eleven += "\nline " + std::to_string(line) + " of the message";
        }
        eleven += "\nEOF";
        const struct {
            std::string cmd;
            std::string user;
            std::string host;
            std::string pwd;
            std::optional<int64_t> exitCode;
            std::optional<int64_t> elapsed;
            bool timed;
        } showcase[] = {
            {"ssh git@build-01", "annika", "annika-thinkpad", "/home/annika", 255, 41, true},
            {"vim notes.md", "annika", "annika-thinkpad", "/home/annika/notes", 146, 610, true},
            {eleven, "annika", "annika-thinkpad", "/home/annika/src/chat-bot", 200, 3, true},
            {"git gc --aggressive", "annika", "annika-thinkpad", "/home/annika/src", 141, 12,
             false},
            {"git fetch --all", "", "", "/srv/git", std::nullopt, std::nullopt, true},
            {"git push origin main", "", "annika-thinkpad", "/home/annika/src/chat-bot", 1, 90000,
             true},
            {"git log --oneline -5", "annika", "", "/home/annika", 130, 3725, true},
            {"git status", "gitlab-runner", "git-server", "/home/annika/src/git-tools", 0, 0, true},
        };
        int64_t shown = 0;
        for (const auto& entry : showcase) {
            bench::FixtureRow row = last;
            ++shown;
            row.id = "SCREENSHOT-SHOWCASE-" + std::to_string(shown);
            // Showcase ids continue after the awkward ones, so the first gets last.histId + 7;
            // timestamps run from T+47 to T+82 in steps of 5.
            row.histId = last.histId + number + shown;
            row.cmd = entry.cmd;
            row.user = entry.user;
            row.host = entry.host;
            row.pwd = entry.pwd;
            row.toPwd = entry.pwd;
            row.exitCode = entry.exitCode;
            row.elapsed = entry.elapsed;
            row.timestamp = newest + shown * 5;
            row.uploadedTimestamp.reset();
            row.tombstone = false;
            auto rowValues = values(row);
            // The untimed entry still takes its slot in the timestamp sequence, but its timestamp
            // (index 3 of the values) is bound as null.
            if (!entry.timed) {
                rowValues[3] = DatabaseValue();
            }
            service.execute(insertSql, rowValues);
        }
        // After eight showcase rows newest is T+82, so the returned clock is T+142.
        newest += shown * 5;
        transaction.commit();
    }
    // A minute after the newest row: the clock stands on the history's last day.
    return std::chrono::system_clock::time_point(std::chrono::seconds(newest + 60));
}

void ScreenshotFixture::writeNotebooks(NotebookStore& store) {
    store.performChange([&store] {
        std::map<std::string, std::shared_ptr<Folder>> folders;
        for (const char* name : {"Deploy", "Dotfiles", "Work"}) {
            // Folders are inserted first and kept by name so the notebooks below can be put in
            // them; a notebook with a null folder stays outside every folder.
            folders[name] = std::make_shared<Folder>(name);
            store.insert(folders[name]);
        }
        const struct {
            const char* name;
            const char* folder;
            bool trashed;
            std::vector<std::string> commands;
        } notebooks[] = {
            {"Release checklist", "Deploy", false, {"git tag -s v3.2.0", "git push --tags"}},
            {"Roll back", "Deploy", false, {"kubectl rollout undo deploy/api"}},
            {"Staging", "Deploy", false, {"ssh staging.internal"}},
            {"Shell setup", "Dotfiles", false, {"source ~/.zshrc"}},
            {"Weekly report", "Work", false, {"git log --since=1.week --author=me"}},
            {"Scratch", nullptr, false, {"echo '<b>not bold</b>'"}},
            {"Old cron jobs", nullptr, true, {"crontab -l"}},
            {"Unused aliases", nullptr, true, {"alias ll='ls -la'"}},
        };
        for (const auto& entry : notebooks) {
            // Each notebook is inserted into the store before its folder, trashed flag and command
            // rows are set.
            auto notebook = std::make_shared<Notebook>(entry.name);
            store.insert(notebook);
            if (entry.folder != nullptr) {
                notebook->setFolder(folders[entry.folder]);
            }
            notebook->setTrashed(entry.trashed);
            appendCommandRows(entry.commands, notebook, store);
        }
    });
}

}  // namespace korvane::screenshots
