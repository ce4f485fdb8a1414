// kovo against input that a shell, a user or a broken machine can hand it: bytes that are not
// UTF-8, NUL bytes, a huge command, a database folder it may not use, a full disk, a standard
// input that cannot be read. Each run ends with its documented status and message (or
// silence), and the database keeps every earlier row, passes its integrity checks and holds
// only valid UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ImportOutcomeLine.h"
#include "KorvaneKit/storage/Database.h"
#include "KorvaneKit/support/Utf8.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;
namespace fs = std::filesystem;

namespace {

using Environment = std::map<std::string, std::optional<std::string>>;

// The UTF-8 encoding of U+FFFD, which the cases expect wherever kovo repairs text. Each of the two
// stray bytes in `bad` becomes one of these, and the cut-off sequence in the record case becomes a
// single one.
const std::string replacement = "\uFFFD";
// This is the user id that `asNobody` switches to and `giveToNobody` hands files to. The two must
// agree, or the modes prepared on the files would not apply to the run.
constexpr uid_t nobody = 65534;

// The prefix that runs a program as an unprivileged user (root ignores file modes).
const std::vector<std::string> asNobody{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                        "--clear-groups"};

// The prefix that lets the program write no file beyond `bytes`: a write past it fails with
// EFBIG, as on a full disk. The signal that the limit also sends is left at its default, which
// ends a process that does not ignore it.
std::vector<std::string> withFileSizeLimit(size_t bytes) {
    // The prefix goes before the program, so prlimit sets the limit and then runs kovo. For
    // example, `withFileSizeLimit(100'000)` yields `--fsize=100000`, and "--" ends prlimit's own
    // options.
    return {"/usr/bin/prlimit", "--fsize=" + std::to_string(bytes), "--"};
}

// The prefix that runs the program with its standard input redirected by the shell.
std::vector<std::string> withStandardInput(const std::string& redirection) {
    // With `sh -c`, "sh" becomes $0 and kovo with its arguments becomes $@. So `exec "$@" < /`
    // replaces the shell with kovo reading from the root folder, and `<&-` starts kovo with
    // standard input closed.
    return {"/bin/sh", "-c", "exec \"$@\" " + redirection, "sh"};
}

// Turns the text of SQLite's hex() back into bytes, taking two digits per byte. For example,
// "4142" gives "AB". An odd trailing digit is skipped, and empty text gives no bytes.
std::string hexDecoded(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// A container with a few earlier commands in its database, and the checks that every case
// ends with.
class SeededContainer {
  public:
    // Seeds the database through kovo itself: session E, numbers 1 to 3 and start times
    // 1'600'000'001 to 1'600'000'003. Every later case can then check that these rows survive.
    SeededContainer() {
        for (int i = 1; i <= earlierCommands; ++i) {
            const auto result =
                run({},
                    {"record", "--shell", "zsh", "--session", "E", "--number", std::to_string(i),
                     "--start", std::to_string(1'600'000'000 + i)},
                    "earlier " + std::to_string(i));
            EXPECT_EQ(result.status, 0) << result.standardError;
        }
        // Every row above this rowid was stored by the case under test. When the table is empty,
        // max() gives NULL, number() is empty and the value becomes 0.
        lastEarlierRow_ = query("SELECT max(rowid) FROM history")[0][0].number().value_or(0);
    }

    const fs::path& path() const { return directory_.path(); }
    // Expects the layout `<container>/Korvane/db.sqlite`, the same path that
    // `FileThatIsNoDatabaseIsNamedWithSqlitesReason` builds by hand.
    fs::path folder() const { return path() / "Korvane"; }
    fs::path databasePath() const { return folder() / "db.sqlite"; }

    // Runs kovo (behind `prefix`, if any) in this container.
    ProcessResult run(const std::vector<std::string>& prefix,
                      const std::vector<std::string>& arguments, const std::string& input,
                      Environment environment = {}) const {
        std::vector<std::string> command = prefix;
        command.push_back(builtProgram("kovo").string());
        command.insert(command.end(), arguments.begin(), arguments.end());
        // emplace never overwrites a key. A case's own PWD, LOGNAME or container therefore wins
        // over these defaults, which is how the bad-byte environments reach kovo.
        environment.emplace("KORVANE_CONTAINER", path().string());
        environment.emplace("PWD", "/home/ann");
        environment.emplace("LOGNAME", "ann");
        environment.emplace("TERM_SESSION_ID", "T");
        environment.emplace("SHELL", "/bin/zsh");
        return runProcess(command, {.standardInput = input, .environment = environment});
    }

    std::vector<std::vector<DatabaseValue>> query(const std::string& sql) const {
        // Each call opens its own connection after kovo has ended, so it reads what kovo stored.
        // Tests also use it to change the database, such as dropping the full-text table.
        Database database(databasePath(), false);
        database.openDatabase();
        return database.execute(sql).rows;
    }

    // The commands stored after the earlier ones, in the order of storing.
    std::vector<std::string> newCommands() const {
        std::vector<std::string> commands;
        for (const auto& row : query("SELECT cmd FROM history WHERE rowid > " +
                                     std::to_string(lastEarlierRow_) + " ORDER BY rowid")) {
            // A cell that is not text shows up as a visible mismatch rather than as an empty
            // command.
            commands.push_back(row[0].text().value_or("<not text>"));
        }
        return commands;
    }

    // Checks three things: the seeded rows are unchanged and in order, SQLite's integrity checks
    // pass, and every text cell holds valid UTF-8 bytes.
    void expectIntact() const {
        const auto earlier =
            query("SELECT cmd FROM history WHERE rowid <= " + std::to_string(lastEarlierRow_) +
                  " ORDER BY rowid");
        // ASSERT ends the method here when rows are missing, so the loop below never indexes past
        // the result.
        ASSERT_EQ(earlier.size(), static_cast<size_t>(earlierCommands));
        for (int i = 0; i < earlierCommands; ++i) {
            EXPECT_EQ(earlier[i][0].text(), "earlier " + std::to_string(i + 1));
        }
        // SQLite's `integrity_check` returns a single row reading "ok" when it finds no problem.
        EXPECT_EQ(query("PRAGMA integrity_check")[0][0].text(), "ok");
        // Fails (SQLITE_CORRUPT_VTAB) when the full-text index and the table disagree.
        EXPECT_NO_THROW(query("INSERT INTO history_fts(history_fts) VALUES('integrity-check')"));
        // Text cells are read back repaired, so look at the bytes themselves.
        for (const char* column :
             {"id", "cmd", "pwd", "sessionId", "user", "host", "toPwd", "shell"}) {
            // CAST to BLOB followed by hex() returns the stored bytes as ASCII digits. These pass
            // through the read-back repair untouched, and `hexDecoded` restores them. Only cells
            // whose type is text are looked at.
            for (const auto& row :
                 query(std::string("SELECT hex(CAST(") + column +
                       " AS BLOB)) FROM history WHERE typeof(" + column + ") = 'text'")) {
                const std::string bytes = hexDecoded(row[0].text().value_or(""));
                EXPECT_TRUE(isValidUtf8(bytes)) << column << " holds " << bytes;
            }
        }
    }

    // Hands the container, its database folder and files to the unprivileged user.
    void giveToNobody() const {
        // The recursive iterator yields only what is inside the container, not the container
        // itself, so the container is handed over separately below.
        for (const auto& entry : fs::recursive_directory_iterator(path())) {
            // ASSERT returns from this method at the first failed chown, leaving the rest with
            // their earlier owner.
            ASSERT_EQ(::chown(entry.path().c_str(), nobody, nobody), 0);
        }
        ASSERT_EQ(::chown(path().c_str(), nobody, nobody), 0);
    }

    // `expectIntact` and the line count of the read-only search both depend on this number.
    static constexpr int earlierCommands = 3;

  private:
    TemporaryDirectory directory_;
    int64_t lastEarlierRow_ = 0;
};

// The member order matches the brace lists in the cases. `standardOutput` comes last so a case can
// leave it out and expect empty output.
struct RunCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string standardInput;
    Environment environment;
    int status;
    std::string standardError;
    std::vector<std::string> storedCommands;  // the commands the run adds, in order
    std::string standardOutput;
};

// `run.standardError` may name the container's database as "{db}".
void expectRun(const RunCase& run, const std::vector<std::string>& prefix = {}) {
    // Each case gets a fresh seeded container, so no case sees rows stored by another.
    SCOPED_TRACE(run.name);
    SeededContainer container;
    const auto result = container.run(prefix, run.arguments, run.standardInput, run.environment);
    EXPECT_EQ(result.status, run.status);
    std::string standardError = run.standardError;
    // Only the first "{db}" is replaced. For example, "Error: Database “{db}”: database or disk is
    // full.\n" becomes that message with the container's database path in its place.
    if (const size_t at = standardError.find("{db}"); at != std::string::npos) {
        standardError.replace(at, 4, container.databasePath().string());
    }
    EXPECT_EQ(result.standardError, standardError);
    EXPECT_EQ(result.standardOutput, run.standardOutput);
    EXPECT_EQ(container.newCommands(), run.storedCommands);
    container.expectIntact();
}

// Session S differs from the seeded session E, so a query on `sessionId = 'S'` finds only rows the
// case stored.
const std::vector<std::string> recordOptions{"record", "--shell", "zsh", "--session", "S"};

}  // namespace

// Record and import repair invalid bytes and store the text. Insert refuses a command with invalid
// bytes, printing its message but ending with status 0. Search simply finds nothing new to store.
TEST(BadInput, InvalidUtf8IsStoredRepairedOrRefusedWithItsMessage) {
    const std::string bad = "\xff\xfe";
    const std::string fixed = replacement + replacement;
    const std::vector<RunCase> cases{
        {"record: standard input",
         recordOptions,
         "echo " + bad + " ok",
         {},
         0,
         "",
         {"echo " + fixed + " ok"}},
        {"record: options",
         {"record", "--shell", "zsh" + bad, "--session", "S" + bad, "--pwd", "/p" + bad, "--to-pwd",
          "/t" + bad, "--username", "u" + bad, "--hostname", "h" + bad},
         "ls",
         {},
         0,
         "",
         {"ls"}},
        {"record: environment",
         recordOptions,
         "ls",
         {{"PWD", "/p" + bad}, {"LOGNAME", "l" + bad}},
         0,
         "",
         {"ls"}},
        {"record: a cut-off sequence at the end",
         recordOptions,
         "echo \xe2\x82",
         {},
         0,
         "",
         {"echo " + replacement}},
        {"insert: standard input",
         {"insert"},
         "  1  1700000000  0:01  ls " + bad,
         {},
         0,
         "kovo failed to parse inserted string as Unicode (UTF-8)\n",
         {}},
        {"insert: options and environment",
         {"insert", "-s", "S" + bad, "-u", "u" + bad, "--hostname", "h" + bad, "--shell",
          "zsh" + bad},
         "  1  1700000000  0:01  ls",
         {{"PWD", "/p" + bad}},
         0,
         "",
         {""}},
        {"import: standard input",
         {"import", "--shell", "bash"},
         "  1  1700000000 ls " + bad + "\n  2  1700000001 pwd\n",
         {},
         0,
         importOutcomeLine(2),
         {"ls " + fixed, "pwd"}},
        {"import: options and environment",
         {"import", "--hostname", "h" + bad, "--shell", "zsh" + bad},
         "  1  1700000000  0:01  ls\n",
         {{"LOGNAME", "l" + bad}},
         0,
         importOutcomeLine(1),
         {"ls"}},
        {"search: words and session",
         {"search", "--current-session", "earlier" + bad},
         "",
         {{"KOVO_SESSION", "E" + bad}},
         0,
         "",
         {}},
    };
    for (const RunCase& run : cases) {
        expectRun(run);
    }
}

// Session and folder are stored repaired. A search given the same raw bytes in KOVO_SESSION and
// PWD must still match them, and the seeded rows of session E must stay out of the result.
TEST(BadInput, SearchFindsWhatWasRecordedUnderTheSameInvalidBytes) {
    SeededContainer container;
    ASSERT_EQ(
        container
            .run({}, {"record", "--shell", "zsh", "--session", "X\xff", "--pwd", "/p\xfe"}, "make")
            .status,
        0);
    const auto result =
        container.run({}, {"search", "--no-timestamps", "--current-session", "--current-pwd"}, "",
                      {{"KOVO_SESSION", "X\xff"}, {"PWD", "/p\xfe"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.standardOutput, "make\n");
}

TEST(BadInput, SearchUiSendsInvalidUtf8AsAValidUrl) {
    SeededContainer container;
    // The script does nothing and exits 0. With PATH holding only its folder, search-ui can reach
    // no other opener.
    TemporaryDirectory opener;  // an xdg-open that opens nothing
    std::ofstream(opener / "xdg-open") << "#!/bin/sh\n";
    fs::permissions(opener / "xdg-open", fs::perms::owner_all);
    const auto result = container.run({}, {"search-ui", "--show-url", "--current-pwd", "a\xff"}, "",
                                      {{"PATH", opener.path().string()}, {"PWD", "/\xfe"}});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    ASSERT_TRUE(result.standardOutput.starts_with("URL: kovo:?search=a")) << result.standardOutput;
    // Each byte must be printable ASCII, a space or a newline, so the invalid bytes have to arrive
    // percent-encoded. A signed char at or above 0x80 is negative and fails the check.
    for (const char c : result.standardOutput) {
        EXPECT_TRUE((c > 0x20 && c < 0x7f) || c == ' ' || c == '\n') << result.standardOutput;
    }
}

TEST(BadInput, NulBytesEndTheStoredText) {
    // Built with a length because a literal "\0" inside a concatenation would end the string at
    // the NUL.
    const std::string nul(1, '\0');
    const std::vector<RunCase> cases{
        {"record", recordOptions, "echo a" + nul + "b", {}, 0, "", {"echo a"}},
        {"insert", {"insert", "-s", "E"}, "  9  1700000000  0:01  x" + nul + "y", {}, 0, "", {"x"}},
        {"zsh import",
         {"import", "--shell", "zsh"},
         "  1  1700000000  0:01  imp" + nul + "ort\n  2  1700000001  0:01  next\n",
         {},
         0,
         importOutcomeLine(2),
         {"imp", "next"}},
        {"fish import: NUL separates the entries",
         {"import", "--shell", "fish"},
         "1700000000 a\nb\n" + nul + "1700000001 c\n" + nul + nul,
         {},
         0,
         importOutcomeLine(2),
         {"a\nb", "c"}},
    };
    for (const RunCase& run : cases) {
        expectRun(run);
    }
}

// The expected length is 100,000,005. Because the text is ASCII, length() counts bytes and
// characters alike. Reading only the first eight and last three characters keeps the query small.
TEST(BadInput, HundredMegabyteCommandIsStoredWhole) {
    SeededContainer container;
    const std::string command = "echo " + std::string(100'000'000, 'x');
    const auto result = container.run({}, recordOptions, command + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardError, "");
    const auto stored = container.query(
        "SELECT length(cmd), substr(cmd, 1, 8), substr(cmd, -3) FROM history WHERE sessionId = "
        "'S'");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].number(), static_cast<int64_t>(command.size()));
    EXPECT_EQ(stored[0][1].text(), "echo xxx");
    EXPECT_EQ(stored[0][2].text(), "xxx");
    container.expectIntact();
}

TEST(BadInput, ForeignOrUnwritableDatabaseFolderFailsWithItsMessage) {
    // Each state of the container, its database folder or file, with the message that names
    // what failed, as every subcommand but the silent record gives it.
    struct FolderState {
        std::string name;
        std::function<void(const SeededContainer&)> prepare;
        std::function<std::string(const SeededContainer&)> message;
    };
    // The message is built after the run because it needs the container's paths. Each state is
    // prepared on a fresh seeded container.
    const std::vector<FolderState> states{
        {"database folder of another user",
         [](const SeededContainer& container) {
             container.giveToNobody();
             // Handing the whole container to nobody and then the folder to root (uid 0) makes
             // only the folder foreign. This needs a test process allowed to chown.
             ASSERT_EQ(::chown(container.folder().c_str(), 0, 0), 0);
         },
         [](const SeededContainer& container) {
             return "The folder “" + container.folder().string() + "” belongs to another user.";
         }},
        {"database folder without write permission",
         [](const SeededContainer& container) {
             container.giveToNobody();
             ASSERT_EQ(::chmod(container.folder().c_str(), 0500), 0);
         },
         [](const SeededContainer& container) {
             return "Cannot open the database “" + container.databasePath().string() +
                    "”: attempt to write a readonly database.";
         }},
        {"container of another user", [](const SeededContainer&) {},
         [](const SeededContainer& container) {
             return "The folder “" + container.path().string() + "” belongs to another user.";
         }},
        {"container without any permission",
         [](const SeededContainer& container) {
             container.giveToNobody();
             ASSERT_EQ(::chmod(container.path().c_str(), 0), 0);
         },
         [](const SeededContainer& container) {
             return "Cannot open the folder “" + container.folder().string() +
                    "”: Permission denied.";
         }},
        {"database file without any permission",
         [](const SeededContainer& container) {
             container.giveToNobody();
             ASSERT_EQ(::chmod(container.databasePath().c_str(), 0), 0);
         },
         [](const SeededContainer& container) {
             return "Cannot open the database “" + container.databasePath().string() +
                    "”: Permission denied.";
         }},
    };
    for (const FolderState& state : states) {
        SCOPED_TRACE(state.name);
        // Only record adds `--session`, and search takes no `--shell`.
        for (const std::string subcommand : {"record", "insert", "import", "search"}) {
            SCOPED_TRACE(subcommand);
            SeededContainer container;
            state.prepare(container);
            std::vector<std::string> arguments{subcommand};
            if (subcommand != "search") {
                arguments.insert(arguments.end(), {"--shell", "zsh"});
            }
            if (subcommand == "record") {
                arguments.insert(arguments.end(), {"--session", "S"});
            }
            // Record reads a bare command, while the other subcommands read one history line in
            // the zsh format.
            const auto result = container.run(
                asNobody, arguments, subcommand == "record" ? "ls" : "  1  1700000000  0:01  ls\n");
            ::chmod(container.path().c_str(), 0700);
            ::chmod(container.folder().c_str(), 0700);
            ::chmod(container.databasePath().c_str(), 0600);
            const std::string message = state.message(container);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.standardOutput, "");
            // Record fails silently, with status 1 and nothing on standard error, while the others
            // print "Error: " and the message.
            if (subcommand == "record") {
                EXPECT_EQ(result.standardError, "");
            } else {
                EXPECT_EQ(result.standardError, "Error: " + message + "\n");
            }
            EXPECT_TRUE(container.newCommands().empty());
            container.expectIntact();
        }
    }
}

TEST(BadInput, FileThatIsNoDatabaseIsNamedWithSqlitesReason) {
    // No seeded container here: 4096 bytes of 'x' sit where the database belongs, so seeding
    // through kovo would already fail.
    TemporaryDirectory container;
    const fs::path database = container.path() / "Korvane" / "db.sqlite";
    fs::create_directories(database.parent_path());
    std::ofstream(database) << std::string(4096, 'x');
    const std::vector<std::vector<std::string>> runs{
        {"record", "--shell", "zsh", "--session", "S"},
        {"insert", "--shell", "zsh"},
        {"import", "--shell", "zsh"},
        {"search", "x"},
    };
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments.front());
        const auto result =
            runKovo(arguments, {.standardInput = "  1  1700000000  0:01  ls\n",
                                .environment = {{"KORVANE_CONTAINER", container.path().string()}}});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardOutput, "");
        // SQLite's own reason, "file is not a database", follows the path of the file.
        EXPECT_EQ(result.standardError, arguments.front() == "record"
                                            ? ""
                                            : "Error: Cannot open the database “" +
                                                  database.string() +
                                                  "”: file is not a database.\n");
    }
}

// The database opens, read-only, and refuses each write: every failure names the file, which
// SQLite's message leaves out.
TEST(BadInput, ReadOnlyDatabaseFileReportsEveryEntryItCouldNotStore) {
    SeededContainer container;
    container.giveToNobody();
    // Mode 0400 with nobody as owner lets kovo open the file for reading but refuse every write.
    ASSERT_EQ(::chmod(container.databasePath().c_str(), 0400), 0);
    const std::string refused = "Database “" + container.databasePath().string() +
                                "”: attempt to write a readonly database";
    const auto record = container.run(asNobody, recordOptions, "ls");
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.standardError, "");
    const auto insert =
        container.run(asNobody, {"insert", "-s", "E"}, "  9  1700000000  0:01  make\n");
    EXPECT_EQ(insert.status, 1);
    EXPECT_EQ(insert.standardError, "Error: " + refused + ".\n");
    const auto import = container.run(asNobody, {"import", "--shell", "bash"},
                                      "  1  1700000000 ls\n  2  1700000001 pwd\n");
    EXPECT_EQ(import.status, 1);
    // Import reports each line it could not insert, then the error and the outcome line.
    EXPECT_EQ(import.standardError,
              "line 1: kovo could not insert history line   1  1700000000 ls\n"
              "line 2: kovo could not insert history line   2  1700000001 pwd\n"
              "Error: " +
                  refused + ". " + importOutcomeLine(0, 0, 0, 2));
    // Reading still works. With `--no-timestamps`, each seeded command prints as one line, so
    // there are 3 lines.
    const auto search = container.run(asNobody, {"search", "--no-timestamps", "earlier"}, "");
    EXPECT_EQ(search.status, 0);
    EXPECT_EQ(search.standardError, "");
    EXPECT_EQ(std::count(search.standardOutput.begin(), search.standardOutput.end(), '\n'),
              SeededContainer::earlierCommands);
    // Write permission comes back before the checks below open the database.
    ASSERT_EQ(::chmod(container.databasePath().c_str(), 0600), 0);
    EXPECT_TRUE(container.newCommands().empty());
    container.expectIntact();
}

// A database that opens but fails a search (here its full-text index is gone) is named too.
TEST(BadInput, ASearchThatTheDatabaseFailsNamesTheFile) {
    SeededContainer container;
    // The table is dropped through the same helper that runs queries. Search then fails with
    // SQLite's "no such table", which kovo prefixes with the database path.
    container.query("DROP TABLE history_fts");
    const auto search = container.run({}, {"search", "earlier"}, "");
    EXPECT_EQ(search.status, 1);
    EXPECT_EQ(search.standardOutput, "");
    EXPECT_EQ(search.standardError, "Error: Database “" + container.databasePath().string() +
                                        "”: no such table: history_fts.\n");
}

TEST(BadInput, FullDiskFailsWithItsMessageAndKeepsEveryEarlierRow) {
    // Room for the shared-memory index (32 KiB) but not for the write-ahead log of a command
    // of 200,000 characters: a file-size limit, named as a full disk.
    const auto limit = withFileSizeLimit(100'000);
    // 200,000 characters are twice the 100,000-byte limit, so writing this command must fail.
    const std::string big = "echo " + std::string(200'000, 'y');
    const std::vector<RunCase> cases{
        {"record", recordOptions, big, {}, 1, "", {}},
        {"insert",
         {"insert", "-s", "E"},
         "  9  1700000000  0:01  " + big,
         {},
         1,
         "Error: Database “{db}”: database or disk is full.\n",
         {}},
    };
    for (const RunCase& run : cases) {
        expectRun(run, limit);
    }

    // The database stays usable: the next command, with room again, is stored.
    SeededContainer container;
    // The same container runs once with the limit and once without. The failed write must leave
    // nothing stored, and the next command must go through.
    EXPECT_EQ(container.run(limit, recordOptions, big).status, 1);
    EXPECT_EQ(container.run({}, recordOptions, "after").status, 0);
    EXPECT_EQ(container.newCommands(), std::vector<std::string>{"after"});
    container.expectIntact();
}

TEST(BadInput, StandardInputThatCannotBeReadOrIsMissing) {
    const std::vector<std::string> importOptions{"import", "--shell", "zsh"};
    struct InputCase {
        std::string name;
        std::string redirection;
        std::vector<std::string> arguments;
        int status;
        std::string standardError;
    };
    // Reading from a folder fails with EISDIR: insert and import print it with status 1, while
    // record stays silent. A closed input ends record with status 0 and silence, and insert and
    // import with their no-data message and status 0.
    const std::vector<InputCase> cases{
        {"record from a folder", "< /", recordOptions, 1, ""},
        {"insert from a folder", "< /", {"insert"}, 1, "Error: Is a directory\n"},
        {"import from a folder", "< /", importOptions, 1, "Error: Is a directory\n"},
        {"record without standard input", "<&-", recordOptions, 0, ""},
        {"insert without standard input", "<&-", {"insert"}, 0, "kovo did not received any data\n"},
        {"import without standard input", "<&-", importOptions, 0,
         "kovo did not received any data\n"},
    };
    for (const InputCase& input : cases) {
        // Each input case becomes a RunCase with empty input and no stored commands. The shell's
        // redirection replaces whatever input the run would have passed.
        expectRun({input.name, input.arguments, "", {}, input.status, input.standardError, {}},
                  withStandardInput(input.redirection));
    }
}
