/*
 * Tests PreferencesViewModel over the fixture's data-service thread, login item and manual clock.
 * The tests cover that nothing is saved before load, the delayed saving of the exclude expression,
 * compile errors given in words, the redaction and background-sync switches, the logging of
 * changes, approval of an entry the desktop turned off, the upload pause flags with resuming, and
 * the error texts shown once the database is closed. Tests advance the clock to fire delayed saves
 * and call drain so the worker's jobs end. They then check through a separate DataService
 * connection.
 */
#include "Korvane/preferences/PreferencesViewModel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "KorvaneKit/platform/Logger.h"
#include "KorvaneKit/platform/ProcessNotification.h"
#include "KorvaneKit/sync/SyncEngineKeys.h"
#include "preferences/PreferencesTestSupport.h"
#include "support/HistoryRow.h"
#include "support/StopAfter.h"

using namespace korvane;
using namespace std::chrono_literals;
using korvane::testing::eventually;

namespace {

constexpr const char* expressionKey = "history-exclude-expression";
constexpr const char* syncKey = "cloud-kit-syncornization-configuration";
// The same text is expected when resuming fails and when the background switch fails.
const QString backgroundFailure = "Failed to change the state of the background process.";

class PreferencesViewModelTest : public ::testing::Test,
                                 protected korvane::testing::PreferencesFixture {
  protected:
    PreferencesViewModel& loadedModel() {
        model_.load();
        EXPECT_TRUE(eventually([&] { return model_.isLoaded(); }));
        drain();  // the pause flags
        return model_;
    }

    // What another connection reads.
    std::optional<std::string> stored(const std::string& key) {
        // A new connection of its own, so it sees only what the worker's connection has written to
        // the database.
        DataService reader;
        return reader.getSettingText(key);
    }

    // Built after the PreferencesFixture base, because bases come before members, so thread_,
    // item_ and clock_ already exist.
    PreferencesViewModel model_{thread_, item_, clock_};
};

}  // namespace

TEST_F(PreferencesViewModelTest, EmptySettingsLoadDefaultsAndNothingIsSavedBeforeLoad) {
    // An invalid expression, a switched-off redaction and an enabled background process are all
    // set before load. None of them is saved, none starts the entry, and no compile error is
    // shown.
    model_.setHistoryExcludeExpression("(");
    model_.setRedactSecrets(false);
    model_.setBackgroundProcessEnabled(true);
    clock_.advance(2s);
    drain();
    EXPECT_TRUE(model_.expressionCompiledError().isEmpty());
    EXPECT_EQ(stored(expressionKey), std::nullopt);
    EXPECT_EQ(stored(syncKey), std::nullopt);
    EXPECT_EQ(stored("redact-secrets"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(item_.entryPath()));

    // After load, the defaults are: redaction on, background process off, and an empty expression.
    loadedModel();
    EXPECT_TRUE(model_.redactSecrets());
    EXPECT_FALSE(model_.backgroundProcessEnabled());
    EXPECT_TRUE(model_.historyExcludeExpression().isEmpty());
    EXPECT_TRUE(model_.expressionCompiledError().isEmpty());
    EXPECT_TRUE(model_.error().isEmpty());
}

TEST_F(PreferencesViewModelTest, TypingSavesOnlyTheLastTextAfterTheDelay) {
    loadedModel();
    // Edits at 0, 100 and 200 ms leave the clock at 300. Adding 699 gives 999, with nothing saved.
    // One more millisecond gives 1000, which is 800 ms after the last edit, and only "abc" is
    // saved.
    for (const char* text : {"a", "ab", "abc"}) {
        model_.setHistoryExcludeExpression(text);
        clock_.advance(100ms);
    }
    clock_.advance(699ms);
    drain();
    EXPECT_EQ(stored(expressionKey), std::nullopt);
    clock_.advance(1ms);
    drain();
    EXPECT_EQ(stored(expressionKey), "abc");
}

TEST_F(PreferencesViewModelTest, InvalidTextCancelsThePendingSaveAndClearingSavesEmpty) {
    thread_.service().saveSettingText(expressionKey, "^sudo ");
    loadedModel();
    EXPECT_EQ(model_.historyExcludeExpression(), "^sudo ");
    model_.setHistoryExcludeExpression("^git");
    clock_.advance(300ms);
    // Becoming invalid cancels the save still pending for "^git", so 2 s later the stored value is
    // still "^sudo ".
    model_.setHistoryExcludeExpression("^git(");
    EXPECT_FALSE(model_.expressionCompiledError().isEmpty());
    clock_.advance(2s);
    drain();
    EXPECT_EQ(stored(expressionKey), "^sudo ");

    // An empty text is valid. Its error clears at once, and after 800 ms it is stored as an empty
    // string rather than removed.
    model_.setHistoryExcludeExpression("");
    EXPECT_TRUE(model_.expressionCompiledError().isEmpty()) << "cleared at once";
    clock_.advance(800ms);
    drain();
    EXPECT_EQ(stored(expressionKey), "");
    EXPECT_TRUE(model_.error().isEmpty());
}

// Why an expression does not compile is said in words, with where, never by the compiler's
// code name (U_REGEX_…).
TEST_F(PreferencesViewModelTest, ACompileErrorIsSaidInWords) {
    loadedModel();
    // Positions count from 1: the unmatched "(" in "^git(" is character 5, and "[ab" is reported
    // at its end, character 3.
    const std::pair<const char*, const char*> cases[] = {
        {"^git(", "A parenthesis has no partner (at character 5)."},
        {"[ab", "A set that opens with [ is not closed with ] (at character 3)."},
        {"a{3,1}", "A repetition in braces has a maximum below its minimum (at character 6)."},
        {"*git",
         "A character cannot stand there, such as a repetition (*, + or ?) with nothing "
         "before it to repeat (at character 1)."},
    };
    for (const auto& [expression, said] : cases) {
        model_.setHistoryExcludeExpression(expression);
        EXPECT_EQ(model_.expressionCompiledError().toStdString(), said) << expression;
    }
}

TEST_F(PreferencesViewModelTest, QuickRedactionTogglesEachSaveTheCurrentValue) {
    loadedModel();
    // Each toggle saves at once, with no delay, and the worker runs the saves in order, so the
    // last value, false, is what a reader sees.
    model_.setRedactSecrets(false);
    model_.setRedactSecrets(true);
    model_.setRedactSecrets(false);
    drain();
    EXPECT_FALSE(DataService().getRedactSecretsEnabled());
    EXPECT_FALSE(model_.redactSecrets());
    EXPECT_TRUE(model_.error().isEmpty());
}

TEST_F(PreferencesViewModelTest, SyncSwitchStoresTheConfigurationAndSwitchesTheEntry) {
    // The stored configuration has the extra options set to true. Turning sync on stores a
    // configuration with only enabled set and everything else at its defaults, not the old values.
    thread_.service().saveSettingText(
        syncKey, R"({"enabled":false,"syncNotebooks":true,"syncAllHistory":true})");
    loadedModel();
    model_.setBackgroundProcessEnabled(true);
    drain();
    drain();
    EXPECT_EQ(DataService().getCloudKitSyncConfiguration(),
              (CloudKitSyncConfiguration{.enabled = true}));
    EXPECT_EQ(item_.status(), LoginItem::Status::enabled);

    model_.setBackgroundProcessEnabled(false);
    drain();
    drain();
    // Turning sync off stores the default configuration and removes the autostart entry.
    EXPECT_EQ(DataService().getCloudKitSyncConfiguration(), CloudKitSyncConfiguration{});
    EXPECT_FALSE(std::filesystem::exists(item_.entryPath()));

    // An entry still awaiting approval goes too: it would start the agent with sync off.
    writeDisabledEntry();
    model_.setBackgroundProcessEnabled(false);
    drain();
    drain();
    EXPECT_FALSE(std::filesystem::exists(item_.entryPath()));
    EXPECT_TRUE(model_.error().isEmpty());
}

// Someone helping the user reads which setting changed and to what, but never the text of
// the exclude expression.
TEST_F(PreferencesViewModelTest, EachSavedChangeIsLoggedWithoutTheExpression) {
    loadedModel();
    model_.setRedactSecrets(false);
    model_.setBackgroundProcessEnabled(true);
    model_.setHistoryExcludeExpression("^deploy --token");
    clock_.advance(2s);
    drain();
    drain();
    model_.setHistoryExcludeExpression("");
    clock_.advance(2s);
    drain();
    model_.resumeUploads();
    drain();
    drain();

    std::stringstream log;
    // Reads the last of the logger's files, where this test's lines are written.
    log << std::ifstream(Logger::logFiles().back()).rdbuf();
    const std::string text = log.str();
    for (const char* line :
         {" redacting secrets turned off\n", " sync in the background turned on\n",
          " the history exclude expression changed\n",
          " the history exclude expression was cleared\n", " uploads resumed\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // The expression's text never reaches the log. Only that it changed or was cleared is logged.
    EXPECT_EQ(text.find("deploy"), std::string::npos) << text;
    EXPECT_TRUE(model_.error().isEmpty());
}

TEST_F(PreferencesViewModelTest, DisabledEntryRequiresApprovalUntilAllowed) {
    // An entry marked Hidden=true makes the model report that approval is needed, until
    // allowInBackground enables the entry.
    writeDisabledEntry();
    loadedModel();
    EXPECT_TRUE(model_.loginItemRequiresApproval());
    model_.allowInBackground();
    EXPECT_TRUE(eventually([&] { return !model_.loginItemRequiresApproval(); }));
    EXPECT_EQ(item_.status(), LoginItem::Status::enabled);
}

TEST_F(PreferencesViewModelTest, OnlyAStoredOneMeansPaused) {
    struct Case {
        std::optional<int64_t> zone;
        std::optional<int64_t> account;
        bool zonePaused;
        bool accountPaused;
    };
    for (const Case& row :
         {Case{1, 2, true, false}, Case{2, 1, false, true},
          Case{std::nullopt, std::nullopt, false, false}, Case{1, 1, true, true}}) {
        DataService writer;
        // Both keys are cleared at the start of each row, so no flag is left over from the
        // previous row.
        writer.execute("DELETE FROM settings WHERE key LIKE 'icloud.uploadsPaused%'", {});
        if (row.zone) {
            writer.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion, *row.zone);
        }
        if (row.account) {
            writer.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange,
                                      *row.account);
        }
        model_.refreshStatus();
        drain();
        EXPECT_EQ(model_.uploadsPausedByZoneDeletion(), row.zonePaused);
        EXPECT_EQ(model_.uploadsPausedByAccountChange(), row.accountPaused);
    }
}

TEST_F(PreferencesViewModelTest, ResumingClearsEveryUploadMarkAndBothFlags) {
    DataService& service = thread_.service();
    for (const char* id : {"a", "b"}) {
        // Two rows marked as uploaded. Resuming must clear both timestamps as well as set both
        // pause flags to 0.
        korvane::testing::insertRow(service, {.id = id, .uploadedTimestamp = 1'700'000'100});
    }
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion, 1);
    service.saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange, 1);
    loadedModel();
    ASSERT_TRUE(model_.uploadsPausedByZoneDeletion());

    // Subscribed before resuming, so the notification that the history changed cannot be missed.
    auto changes = ProcessNotification::notifications(ProcessNotification::historyChanged());
    model_.resumeUploads();
    EXPECT_TRUE(eventually([&] { return !model_.uploadsPausedByZoneDeletion(); }));
    EXPECT_FALSE(model_.uploadsPausedByAccountChange());
    DataService reader;
    for (const char* id : {"a", "b"}) {
        EXPECT_EQ(korvane::testing::readRow(reader, id)->uploadedTimestamp, std::nullopt);
    }
    EXPECT_EQ(reader.getSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion), 0);
    EXPECT_EQ(reader.getSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByAccountChange), 0);
    korvane::testing::StopAfter limit(5s);
    EXPECT_TRUE(changes.next(limit.token()));
    EXPECT_TRUE(model_.error().isEmpty());
}

TEST_F(PreferencesViewModelTest, EachFailureShowsItsText) {
    thread_.service().saveSettingInteger(SyncEngineKeys::dbKeyUploadsPausedByZoneDeletion, 1);
    loadedModel();
    // Closing the worker's database makes every later job fail.
    thread_.service().database().closeDatabase();

    model_.resumeUploads();
    EXPECT_TRUE(eventually([&] { return !model_.error().isEmpty(); }));
    EXPECT_EQ(model_.error(), backgroundFailure);
    // A failed resume shows the error, keeps both pause flags set, and logs the failure.
    EXPECT_TRUE(model_.uploadsPausedByZoneDeletion()) << "the flags are kept";
    EXPECT_NE(korvane::testing::loggedText().find("failed to resume uploads. "), std::string::npos);

    struct Case {
        std::function<void()> change;
        QString text;
    };
    for (const Case& row : {
             Case{[&] {
                      model_.setHistoryExcludeExpression("^ls");
                      clock_.advance(800ms);
                  },
                  "Failed to save the expression."},
             Case{[&] { model_.setRedactSecrets(false); }, "Failed to save the setting."},
             Case{[&] { model_.setBackgroundProcessEnabled(true); }, backgroundFailure},
         }) {
        // The error is cleared before each case, so eventually waits for this case's own text and
        // not the previous one.
        model_.setError({});
        row.change();
        EXPECT_TRUE(eventually([&] { return !model_.error().isEmpty(); }));
        EXPECT_EQ(model_.error(), row.text);
    }
}
