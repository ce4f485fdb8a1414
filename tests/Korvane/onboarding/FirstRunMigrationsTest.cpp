// The one-time migrations as the wizard's finishing sequence runs them: the legacy notebooks
// into an empty store, and the whole history marked for upload again once.

#include <gtest/gtest.h>

#include <algorithm>

#include "WizardTestSupport.h"
#include "support/HistoryRow.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

const QString migratingNotebooks = "Migrating notebooks";
const QString migratingHistory = "Migrating history";

bool contains(const std::vector<QString>& titles, const QString& title) {
    return std::find(titles.begin(), titles.end(), title) != titles.end();
}

class FirstRunMigrationsTest : public ::testing::Test, public WizardFixture {
  protected:
    // Two legacy notebooks in one folder, with rows (one of them deleted).
    void writeLegacyNotebooks() {
        service().execute(
            "INSERT INTO notebook (id, name, updated, deleted, folder) VALUES "
            "('a', 'Deploy', 1, 0, 'Work'), ('b', 'Backups', 2, 0, 'Work'), "
            "('c', 'Old', 3, 1, NULL)");
        service().execute(
            "INSERT INTO notebookRow (id, itemOrder, text, type, notebookId, deleted) VALUES "
            "('a1', 5, 'make deploy', 1, 'a', 0), ('a2', 10, 'gone', 0, 'a', 1), "
            "('b1', 0, 'https://example.com', 2, 'b', 0)");
    }

    std::vector<std::string> storedNotebookNames() {
        std::vector<std::string> names;
        for (const auto& notebook : notebooks_.store().fetch<Notebook>()) {
            names.push_back(notebook->name());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void writeHistory(std::optional<int64_t> key) {
        insertRow(service(), {.id = "a", .uploadedTimestamp = 1'700'000'100});
        insertRow(service(), {.id = "b", .uploadedTimestamp = 1'700'000'200});
        if (key) {
            service().saveSettingInteger("migration.historyV3", *key);
        }
    }

    bool everyUploadMarkCleared() {
        return service()
                   .execute("SELECT count(*) FROM history WHERE uploadedTimestamp IS NOT NULL")
                   .rows.at(0)
                   .at(0)
                   .number() == 0;
    }
};

}  // namespace

TEST_F(FirstRunMigrationsTest, AnEmptyStoreReceivesTheLegacyNotebooks) {
    writeLegacyNotebooks();
    const auto model = makeModel();
    const FinishRun run = finish(*model);

    EXPECT_TRUE(contains(run.titles, migratingNotebooks));
    EXPECT_EQ(storedNotebookNames(), (std::vector<std::string>{"Backups", "Deploy", "Old"}));
    const auto folders = notebooks_.store().fetch<Folder>();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->name(), "Work");
    EXPECT_FALSE(notebooks_.store().hasChanges()) << "saved by the copy";
}

TEST_F(FirstRunMigrationsTest, AStoreHoldingOnlyATrashedNotebookIsNotMigrated) {
    writeLegacyNotebooks();
    notebooks_.store().performChange([&] {
        auto trashed = std::make_shared<Notebook>("Trashed");
        notebooks_.store().insert(trashed);
        trashed->setTrashed(true);
    });
    // Any read of the legacy table would now fail, and log so.
    service().execute("ALTER TABLE notebook RENAME TO notebookGone");
    const size_t failuresBefore =
        logged("failed to get count of v2 notebooks.") + logged("failed to migrate notebooks.");

    const auto model = makeModel();
    const FinishRun run = finish(*model);

    EXPECT_FALSE(contains(run.titles, migratingNotebooks));
    EXPECT_EQ(storedNotebookNames(), std::vector<std::string>{"Trashed"});
    EXPECT_EQ(
        logged("failed to get count of v2 notebooks.") + logged("failed to migrate notebooks."),
        failuresBefore);
}

TEST_F(FirstRunMigrationsTest, AFailedCopyIsLoggedOnceAndTheNextRunCopiesEverything) {
    writeLegacyNotebooks();
    LegacyNotebookSource failing = LegacyNotebookSource::of(service());
    failing.listNotebookItems = [this](const std::string& id) {
        if (id == "a") {
            throw std::runtime_error("the rows cannot be read");
        }
        return service().listNotebookItems(id);
    };
    const size_t before = logged("failed to migrate notebooks. the rows cannot be read");

    auto model = makeModel(failing);
    const FinishRun failed = finish(*model);
    EXPECT_TRUE(contains(failed.titles, migratingNotebooks));
    EXPECT_EQ(logged("failed to migrate notebooks. the rows cannot be read"), before + 1);
    EXPECT_TRUE(storedNotebookNames().empty()) << "nothing half-copied stays behind";
    EXPECT_FALSE(notebooks_.store().hasChanges());

    // The wizard shows again at the next start and copies everything then.
    model = makeModel();
    finish(*model);
    EXPECT_EQ(storedNotebookNames(), (std::vector<std::string>{"Backups", "Deploy", "Old"}));
}

TEST_F(FirstRunMigrationsTest, TheHistoryIsMarkedForUploadOnce) {
    struct Case {
        std::optional<int64_t> key;
        bool migrates;
    };
    for (const Case& row :
         {Case{std::nullopt, true}, Case{0, true}, Case{2, true}, Case{1, false}}) {
        SCOPED_TRACE(row.key ? std::to_string(*row.key) : "absent");
        service().execute("DELETE FROM history");
        service().execute("DELETE FROM settings WHERE key = 'migration.historyV3'");
        writeHistory(row.key);
        const size_t postsBefore = historyChangedPosts();

        const auto model = makeModel();
        const FinishRun run = finish(*model);

        EXPECT_EQ(contains(run.titles, migratingHistory), row.migrates);
        EXPECT_EQ(everyUploadMarkCleared(), row.migrates);
        EXPECT_EQ(service().getSettingInteger("migration.historyV3"), row.migrates ? 1 : *row.key);
        EXPECT_EQ(historyChangedPosts() - postsBefore, row.migrates ? 1u : 0u);
    }
}

TEST_F(FirstRunMigrationsTest, AnEmptyHistoryLeavesTheKeyAlone) {
    const auto model = makeModel();
    const FinishRun run = finish(*model);
    EXPECT_FALSE(contains(run.titles, migratingHistory));
    EXPECT_TRUE(service()
                    .execute("SELECT key FROM settings WHERE key = 'migration.historyV3'")
                    .rows.empty());
    EXPECT_EQ(historyChangedPosts(), 0u);
}

TEST_F(FirstRunMigrationsTest, AFailingKeyWriteLeavesEveryUploadMark) {
    writeHistory(std::nullopt);
    service().execute(
        "CREATE TRIGGER refuseMigrationKey BEFORE INSERT ON settings "
        "WHEN NEW.key = 'migration.historyV3' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const size_t before = logged("failed to set uploaded timestamp to NULL.");

    const auto model = makeModel();
    const FinishRun run = finish(*model);

    EXPECT_TRUE(contains(run.titles, migratingHistory));
    EXPECT_EQ(readRow(service(), "a")->uploadedTimestamp, 1'700'000'100);
    EXPECT_EQ(readRow(service(), "b")->uploadedTimestamp, 1'700'000'200);
    EXPECT_EQ(service().getSettingInteger("migration.historyV3"), std::nullopt);
    EXPECT_EQ(historyChangedPosts(), 0u);
    EXPECT_EQ(logged("failed to set uploaded timestamp to NULL."), before + 1);
    EXPECT_TRUE(model->canGoForward()) << "the ready page still comes";
}

TEST_F(FirstRunMigrationsTest, TheNotebookCheckWaitsForTheStoreToLoad) {
    const auto path = container_.path() / "other.store";
    {
        ApplicationNotebooks earlier(path);
        ASSERT_TRUE(eventually([&] { return earlier.isLoaded(); }));
        earlier.store().performChange(
            [&] { earlier.store().insert(std::make_shared<Notebook>("Kept")); });
        bool saved = false;
        earlier.store().save([&](const std::optional<NotebookStoreError>&) { saved = true; });
        ASSERT_TRUE(eventually([&] { return saved; }));
    }

    // The next start's store, still loading: counted now, it would look empty.
    ApplicationNotebooks loading(path);
    ASSERT_FALSE(loading.isLoaded());
    FirstRunMigrations migrations(thread_, loading);
    std::optional<bool> found;
    migrations.whenNotebooksLoaded([&] { found = migrations.hasV3Notebooks(); });
    EXPECT_FALSE(found.has_value());
    ASSERT_TRUE(eventually([&] { return found.has_value(); }));
    EXPECT_TRUE(*found);
}
