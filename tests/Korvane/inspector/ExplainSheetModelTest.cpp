// The explanation's phases on a fake model and a manual clock.

#include "Korvane/inspector/ExplainSheetModel.h"

#include <gtest/gtest.h>

#include "inspector/FakeLanguageModel.h"

using namespace korvane;
using korvane::testing::FakeLanguageModel;
using Phase = ExplainSheetModel::Phase;

TEST(ExplainSheetModelTest, InstructionsAreTheFixedTextAndTheAnswerLanguage) {
    FakeLanguageModel model;
    const QByteArray fixed = ExplainSheetModel("ls", model, {}).instructions().toUtf8();
    EXPECT_EQ(fixed.size(), 417);
    EXPECT_TRUE(
        fixed.contains("concisely what it does \xe2\x80\x94 flag by flag when useful "
                       "\xe2\x80\x94 and call out"));
    for (const char* english : {"en", "en_GB", "en_US"}) {
        EXPECT_EQ(ExplainSheetModel("ls", model, english).answerLanguageInstruction(), "");
    }
    EXPECT_EQ(ExplainSheetModel("ls", model, "de").answerLanguageInstruction(),
              " Answer in German.");
    model.supportsLocales = false;
    EXPECT_EQ(ExplainSheetModel("ls", model, "de").instructions().toUtf8(), fixed);
}

TEST(ExplainSheetModelTest, ShowsSnapshotsAtMostThirtyTimesASecondAndEndsDone) {
    FakeLanguageModel model;
    ManualClock clock;
    ExplainSheetModel sheet("git status", model, {}, clock);
    int changes = 0;
    QObject::connect(&sheet, &ExplainSheetModel::changed, [&] { ++changes; });
    sheet.explain();
    sheet.explain();
    EXPECT_EQ(model.started, 1);
    EXPECT_EQ(model.prompt, "Explain this command:\n<command>\ngit status\n</command>");
    EXPECT_EQ(sheet.phase(), Phase::loading);

    emit model.response->snapshot("A");
    EXPECT_EQ(sheet.phase(), Phase::streaming);
    EXPECT_EQ(sheet.answer(), "A");
    emit model.response->snapshot("AB");
    emit model.response->snapshot("ABC");
    EXPECT_EQ(sheet.answer(), "A");
    clock.advance(ExplainSheetModel::showInterval);
    EXPECT_EQ(sheet.answer(), "ABC");
    EXPECT_EQ(changes, 2);
    emit model.response->snapshot("ABCD");
    emit model.response->finished();
    EXPECT_EQ(sheet.phase(), Phase::done);
    EXPECT_EQ(sheet.answer(), "ABCD");
    clock.advance(ExplainSheetModel::showInterval);
    EXPECT_EQ(changes, 3);
}

TEST(ExplainSheetModelTest, EndsUnavailableOrFailed) {
    using Kind = LanguageModelError::Kind;
    struct Case {
        const char* name;
        std::optional<ModelUnavailability> before;
        std::optional<ModelUnavailability> after;
        LanguageModelError error;
        Phase phase;
        std::optional<ModelUnavailability> reason;
        QString message;
    };
    const Case cases[] = {
        {"off before asking",
         ModelUnavailability::turnedOff,
         {},
         {},
         Phase::unavailable,
         ModelUnavailability::turnedOff,
         {}},
        {"not ready after a refused connection",
         {},
         {},
         {Kind::notListening, "refused"},
         Phase::unavailable,
         ModelUnavailability::notReady,
         {}},
        {"not ready while the model loads",
         {},
         {},
         {Kind::notReady, {}},
         Phase::unavailable,
         ModelUnavailability::notReady,
         {}},
        {"turned off meanwhile",
         {},
         ModelUnavailability::turnedOff,
         {Kind::timedOut, {}},
         Phase::unavailable,
         ModelUnavailability::turnedOff,
         {}},
        {"too long",
         {},
         {},
         {Kind::contextSizeExceeded, {}},
         Phase::failed,
         {},
         "This command is too long to explain on device."},
        {"own description",
         {},
         {},
         {Kind::other, "Connection reset"},
         Phase::failed,
         {},
         "Connection reset"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        FakeLanguageModel model;
        model.reason = test.before;
        model.reasonAfterStart = test.after;
        ExplainSheetModel sheet("ls", model, {});
        sheet.explain();
        if (model.response) {
            emit model.response->snapshot("partial");
            emit model.response->failed(test.error);
        }
        EXPECT_EQ(model.started, test.before ? 0 : 1);
        EXPECT_EQ(sheet.phase(), test.phase);
        EXPECT_EQ(sheet.unavailability(), test.reason);
        EXPECT_EQ(sheet.failureMessage(), test.message);
    }
}

TEST(ExplainSheetModelTest, UnavailableTexts) {
    EXPECT_EQ(ExplainSheetModel::unavailableTitle(ModelUnavailability::turnedOff),
              "Explaining Commands Is Off");
    EXPECT_EQ(ExplainSheetModel::unavailableDescription(ModelUnavailability::turnedOff),
              "Name a language model server on this computer in Korvane's settings to explain "
              "commands.");
    EXPECT_EQ(ExplainSheetModel::unavailableTitle(ModelUnavailability::notReady),
              "The Model Server Is Not Ready");
    EXPECT_EQ(ExplainSheetModel::unavailableTitle(ModelUnavailability::notSupported),
              "Explaining Commands Is Not Available");
}
