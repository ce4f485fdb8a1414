/*
 * Checks three things about ApplicationNotebooks: that it saves the notebook store when the
 * application is deactivated or destroyed, that it announces deleted notebooks through
 * ApplicationNotifications, and that it loads changes another writer put into the store file. Each
 * test waits until the store reports the available state before touching it. The saves and reloads
 * happen asynchronously, so the tests poll for them with eventually. The helper reads the file
 * through its own read-only SQLite connection, so the assertions see what reached disk rather than
 * what the store holds in memory.
 */
#include "Korvane/shell/ApplicationNotebooks.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Korvane/shell/ApplicationNotifications.h"
#include "KorvaneKit/notebooks/NotebookMirrorFile.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "main/GuiTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace std::chrono_literals;

namespace {

// The notebook names the file holds, read beside the store's own connection.
std::vector<std::string> storedNotebookNames(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // Read-only, so checking the file cannot change it.
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The handle is wrapped before the result is checked because SQLite can return a handle even
    // when opening fails, and that handle must still be closed.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> database(raw, &sqlite3_close);
    if (opened != SQLITE_OK) {
        // A file that cannot be opened reads as holding no notebooks, so the comparison fails
        // instead of crashing.
        return {};
    }
    std::vector<std::string> names;
    sqlite3_exec(
        database.get(), "SELECT name FROM Notebook ORDER BY name",
        [](void* out, int, char** values, char**) {
            // The query yields one column per row, and a NULL name is kept as an empty string.
            static_cast<std::vector<std::string>*>(out)->emplace_back(values[0] ? values[0] : "");
            return 0;
        },
        &names, nullptr);
    return names;
}

}  // namespace

TEST(ApplicationNotebooks, SavesWhenTheApplicationGoesToTheBackground) {
    korvane::testing::TemporaryDirectory folder;
    const auto path = folder / "data.store";
    {
        // An hour's autosave delay: only the deactivation can have saved.
        ApplicationNotebooks notebooks(path, 1h);
        ASSERT_TRUE(korvane::testing::eventually(
            [&] { return notebooks.store().state() == NotebookStore::State::available; }));
        notebooks.store().insert(std::make_shared<Notebook>("Deploy"));
        ASSERT_TRUE(notebooks.store().hasChanges());

        // The save runs asynchronously, so the next line waits for hasChanges to clear.
        notebooks.applicationDeactivated();
        ASSERT_TRUE(korvane::testing::eventually([&] { return !notebooks.store().hasChanges(); }));
        EXPECT_EQ(storedNotebookNames(path), std::vector<std::string>{"Deploy"});

        // Going away with changes pending saves them too.
        notebooks.store().insert(std::make_shared<Notebook>("Backups"));
    }
    // The ApplicationNotebooks destructor has run by now, and the SQL ORDER BY puts "Backups"
    // before "Deploy".
    EXPECT_EQ(storedNotebookNames(path), (std::vector<std::string>{"Backups", "Deploy"}));
}

TEST(ApplicationNotebooks, DeletedNotebooksReachEveryWindow) {
    korvane::testing::TemporaryDirectory folder;
    ApplicationNotebooks notebooks(folder / "data.store");
    ASSERT_TRUE(korvane::testing::eventually(
        [&] { return notebooks.store().state() == NotebookStore::State::available; }));
    auto notebook = std::make_shared<Notebook>("Deploy");
    notebooks.store().insert(notebook);

    QStringList announced;
    QObject::connect(&ApplicationNotifications::instance(),
                     &ApplicationNotifications::notebookDeleted, &notebooks,
                     [&](const QString& id) { announced << id; });
    notebook->moveToTrashOrDelete(notebooks.store());
    // The id is checked right after the call returns, so the announcement must arrive
    // synchronously.
    EXPECT_EQ(announced, QStringList{QString::fromStdString(notebook->id())});
}

TEST(ApplicationNotebooks, ChangesTheAgentFetchedShowWithoutARestart) {
    korvane::testing::TemporaryDirectory folder;
    const auto path = folder / "data.store";
    ApplicationNotebooks notebooks(path, 1h);
    ASSERT_TRUE(korvane::testing::eventually(
        [&] { return notebooks.store().state() == NotebookStore::State::available; }));
    auto old = std::make_shared<Notebook>("Old");
    notebooks.store().insert(old);
    // "Old" is saved first, so the mirror's deletion refers to a row that exists in the file.
    notebooks.applicationDeactivated();
    ASSERT_TRUE(korvane::testing::eventually([&] { return !notebooks.store().hasChanges(); }));
    QStringList announced;
    QObject::connect(&ApplicationNotifications::instance(),
                     &ApplicationNotifications::notebookDeleted, &notebooks,
                     [&](const QString& id) { announced << id; });
    int changeSets = 0;
    const auto observation =
        notebooks.store().observeChanges([&](const ChangeSet&) { ++changeSets; });

    // What the agent does with a fetched batch: write it into the file, then announce it.
    NotebookMirrorFile(path).apply(
        {.saves = {{{.kind = EntityKind::notebook, .id = "FROM-B", .name = "From B"}, 4e9, "t"}},
         .deletions = {{EntityKind::notebook, old->id()}}});
    // The notification is posted only after the file is written, so a reload triggered by it sees
    // the new rows.
    ProcessNotification::post(ProcessNotification::notebooksFetched());

    ASSERT_TRUE(korvane::testing::eventually(
        [&] { return notebooks.store().object<Notebook>("FROM-B") != nullptr; }));
    EXPECT_EQ(notebooks.store().object<Notebook>("FROM-B")->name(), "From B");
    // The shared pointer the test already holds is marked deleted, which shows the reload updates
    // existing objects in place.
    EXPECT_TRUE(old->isDeleted());
    // The save and the deletion arrive together as a single change set.
    EXPECT_EQ(changeSets, 1);
    EXPECT_EQ(announced, QStringList{QString::fromStdString(old->id())});
}
