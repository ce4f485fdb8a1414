/*
 * Tests scanForSecrets, which runs each command summary (its text, a count and an optional date)
 * through the secret redactor. It returns a SecretMatch only for commands whose redacted form
 * differs from the original. A progress callback gets the running count after each command, and a
 * stop token is checked between commands, so a stop throws CancellationError. Matches come out
 * newest first, with undated ones last and ties kept in input order.
 */
#include "Korvane/preferences/SecretScan.h"

#include <gtest/gtest.h>

#include "KorvaneKit/storage/ApplicationError.h"
#include "KorvaneKit/storage/SecretRedactor.h"
#include "support/RedactionCases.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;

namespace {

// Turns whole seconds into a Date, so the tests can order rows by small numbers such as 100 and
// 500.
Date at(int64_t seconds) {
    return dateFromSecondsSince1970(seconds);
}

std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

}  // namespace

TEST(SecretScan, ListsChangedCommandsNewestFirstUndatedLastTiesInArrivalOrder) {
    // The temporary container gives the logging of the over-budget redaction somewhere to write.
    korvane::testing::TemporaryContainer container;  // a redaction out of budget is logged
    const std::string R(SecretRedactor::placeholder);
    // Each "mysql" starts a scan to the end for a "-p" that never comes: out of budget.
    const std::string exhausting = "mysql -u root -phunter2 ; " + repeated("mysql ", 20000);
    const std::vector<CommandSummary> summaries = {
        {"ls -la", 4, at(900)},
        {"curl -u alice:wonderland https://x", 2, at(100)},
        {"mysql -u root -pswordfish db", 1, std::nullopt},
        {"sshpass -p tigerlily ssh host", 3, at(500)},
        {"docker login -u me -p marigold registry", 1, at(100)},
        {exhausting, 1, at(200)},
        {"git status", 1, std::nullopt},
        {"tool --secret s3cr3t", 7, std::nullopt},
    };
    // Expected order: dates 500, 200, then the two at 100 in arrival order (curl before docker),
    // then the undated mysql before the undated tool. "ls -la" and "git status" are unchanged, so
    // they are left out.
    const std::vector<SecretMatch> expected = {
        {"sshpass -p tigerlily ssh host", "sshpass -p " + R + " ssh host", 3, at(500)},
        {exhausting, R, 1, at(200)},
        {"curl -u alice:wonderland https://x", "curl -u alice:" + R + " https://x", 2, at(100)},
        {"docker login -u me -p marigold registry", "docker login -u me -p " + R + " registry", 1,
         at(100)},
        {"mysql -u root -pswordfish db", "mysql -u root -p" + R + " db", 1, std::nullopt},
        {"tool --secret s3cr3t", "tool --secret " + R, 7, std::nullopt},
    };
    std::vector<size_t> examined;
    const auto matches =
        scanForSecrets(summaries, {}, [&](size_t count) { examined.push_back(count); });
    ASSERT_EQ(matches.size(), expected.size());
    // Comparing whole matches with == keeps a failure from printing the 120000-character command;
    // only the first 60 characters of its redacted form are shown.
    for (size_t index = 0; index < expected.size(); ++index) {
        // Compared field by field so that a failure does not print the long command.
        EXPECT_TRUE(matches[index] == expected[index])
            << "row " << index << ": " << matches[index].redacted.substr(0, 60);
    }
    // The callback runs for every command, including those without secrets, with counts from 1 to
    // 8.
    EXPECT_EQ(examined, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Both an empty input and an input without secrets yield no matches, here using the default
    // stop token and callback.
    EXPECT_TRUE(scanForSecrets({}).empty());
    EXPECT_TRUE(scanForSecrets({{"ls", 1, at(1)}, {"make test", 2, std::nullopt}}).empty());
}

TEST(SecretScan, StopBetweenCommandsEndsTheScanAsCancelled) {
    const std::vector<CommandSummary> summaries = {{"sshpass -p a ssh h", 1, at(1)},
                                                   {"sshpass -p b ssh h", 1, at(2)},
                                                   {"sshpass -p c ssh h", 1, at(3)}};
    std::stop_source stop;
    size_t seen = 0;
    // The callback asks to stop after the second command, and the check before the third throws;
    // so the last count seen is 2.
    EXPECT_THROW(scanForSecrets(summaries, stop.get_token(),
                                [&](size_t count) {
                                    seen = count;
                                    if (count == 2) {
                                        stop.request_stop();
                                    }
                                }),
                 CancellationError);
    EXPECT_EQ(seen, 2u);
}

TEST(SecretScan, FindsSecretsInEveryShellsSyntaxAndNotInLookAlikes) {
    std::vector<CommandSummary> summaries;
    std::vector<SecretMatch> expected;
    // Each shared case pairs a command with what should be stored; when the two are equal, the
    // command only looks like it holds a secret and must not match.
    for (const auto& [command, stored] : korvane::testing::shellSyntaxRedactionCases()) {
        summaries.push_back({command, 1, std::nullopt});
        if (stored != command) {
            expected.push_back({command, stored, 1, std::nullopt});
        }
    }
    const auto matches = scanForSecrets(summaries, {}, {});
    ASSERT_EQ(matches.size(), expected.size());
    for (size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(matches[index].command, expected[index].command);
        EXPECT_EQ(matches[index].redacted, expected[index].redacted);
    }
}
