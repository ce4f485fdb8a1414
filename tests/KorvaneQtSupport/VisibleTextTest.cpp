#include "KorvaneQtSupport/VisibleText.h"

#include <gtest/gtest.h>

using namespace korvane;

// Each direction control is written as its code point; the characters around it, surrogate
// pairs among them, stay; a selection maps back to the stored characters, a written control
// taken whole.
TEST(VisibleTextTest, WritesDirectionControlsAndMapsSelectionsBack) {
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {"plain ls -la", "plain ls -la"},
        {QString::fromUtf8("a\u202Ab\u202B\u202C\u202D\u202E"),
         "a<U+202A>b<U+202B><U+202C><U+202D><U+202E>"},
        {QString::fromUtf8("\u2066\u2067\u2068\u2069"), "<U+2066><U+2067><U+2068><U+2069>"},
        {QString::fromUtf8("\u200E\u200F\u061C\u200D"),
         QString::fromUtf8("<U+200E><U+200F><U+061C>\u200D")},
        {QString::fromUtf8("🚀\u202E🚀"), QString::fromUtf8("🚀<U+202E>🚀")},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.stored.toStdString());
        EXPECT_EQ(VisibleText::shown(test.stored), test.shown);
        const VisibleText text(test.stored);
        EXPECT_EQ(text.text(), test.shown);
        EXPECT_EQ(text.storedText(0, text.text().size()), test.stored);
    }
    const VisibleText text(QString::fromUtf8("ab\u202Ecd"));  // shown "ab<U+202E>cd"
    EXPECT_EQ(text.storedText(0, 2), "ab");
    EXPECT_EQ(text.storedText(1, 4), QString::fromUtf8("b\u202E"));
    EXPECT_EQ(text.storedText(4, 11), QString::fromUtf8("\u202Ec"));
    EXPECT_EQ(text.storedText(10, 12), "cd");
    EXPECT_EQ(text.storedText(3, 3), "");
}
