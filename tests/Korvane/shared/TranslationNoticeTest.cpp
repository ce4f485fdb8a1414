/*
 * Tests when the translation notice appears and how its problem-report link is built.
 * TranslationNoticeText holds the decisions: nonEnglishLanguage returns a language only when it is
 * not English, and reportProblemUrl gives a mail link or nothing. The widget test then checks the
 * label and report button shown for the same inputs.
 */
#include "Korvane/shared/views/TranslationNotice.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "Korvane/shared/TranslationNoticeText.h"

using namespace korvane;

TEST(TranslationNotice, ShownOnlyForNonEnglishTranslations) {
    // Empty and every English variant, with either separator, give nothing; any other code comes
    // back exactly as written, separator kept.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"", std::nullopt}, {"en", std::nullopt}, {"en_GB", std::nullopt}, {"en-US", std::nullopt},
        {"de", "de"},       {"pt_BR", "pt_BR"},   {"pt-BR", "pt-BR"},
    };
    for (const auto& [language, expected] : cases) {
        SCOPED_TRACE(language.toStdString());
        EXPECT_EQ(TranslationNoticeText::nonEnglishLanguage(language), expected);
    }
}

TEST(TranslationNotice, ReportLinkWritesToTheSupportAddress) {
    struct Case {
        QString language;
        QString address;
        std::optional<QString> url;
    };
    // The language goes into the subject percent-encoded, with spaces as %20 and parentheses as
    // %28 and %29; an empty address, one carrying a query or one listing a second recipient gives
    // no link.
    const std::vector<Case> cases = {
        {"de", "help@example.org",
         "mailto:help@example.org?subject=Korvane%20translation%20%28de%29"},
        {"pt-BR", "help@example.org",
         "mailto:help@example.org?subject=Korvane%20translation%20%28pt-BR%29"},
        {"de", "", std::nullopt},
        {"de", "a@example.org?cc=b@example.org", std::nullopt},
        {"de", "a@example.org, b@example.org", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.address.toStdString());
        const auto url = TranslationNoticeText::reportProblemUrl(test.language, test.address);
        // Fully encoded, so the expected strings spell out every escape.
        const std::string got = url ? url->toString(QUrl::FullyEncoded).toStdString() : "none";
        EXPECT_EQ(got, test.url ? test.url->toStdString() : "none");
    }
}

TEST(TranslationNotice, WidgetShowsTheLinkOnlyWithAnAddress) {
    TranslationNotice withAddress("de", "help@example.org");
    ASSERT_NE(withAddress.reportButton(), nullptr);
    EXPECT_TRUE(withAddress.reportButton()->isFlat());
    EXPECT_EQ(withAddress.reportButton()->text(), "Report a problem…");
    EXPECT_EQ(withAddress.findChild<QLabel*>()->text(), "This translation was made with AI.");

    // Without an address there is no button, but the label still shows.
    TranslationNotice noAddress("de", "");
    EXPECT_EQ(noAddress.reportButton(), nullptr);
    ASSERT_NE(noAddress.findChild<QLabel*>(), nullptr) << "the first line alone";

    // An English language hides the notice and creates no label at all.
    TranslationNotice english("en_GB", "help@example.org");
    EXPECT_TRUE(english.isHidden());
    EXPECT_EQ(english.findChild<QLabel*>(), nullptr);
}
