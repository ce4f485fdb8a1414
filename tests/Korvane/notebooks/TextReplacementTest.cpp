// How a caret or a selection is carried over a change of its text made elsewhere.

#include "Korvane/notebooks/TextReplacement.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

TEST(TextReplacementTest, PositionsKeepTheirPlaceInTheText) {
    struct Case {
        const char* what;
        QString before;
        QString after;
        int position;
        int expected;
        TextReplacement::Gravity gravity = TextReplacement::Gravity::after;
    };
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, a surrogate pair
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x81");   // U+1F601, the same high half
    const Case cases[] = {
        {"the end, text added behind it", "make L5", "make L5 R2", 7, 10},
        {"the end, text added before it", "make", "sudo make", 4, 9},
        {"before an insertion", "make deploy", "make prod deploy", 4, 4},
        {"after an insertion", "make deploy", "make prod deploy", 6, 11},
        {"the start, text added before it", "make", "sudo make", 0, 5},
        {"at an insertion, keeping before it", "make deploy", "make deploy --now", 11, 11,
         TextReplacement::Gravity::before},
        {"after an insertion, keeping before", "make deploy", "sudo make deploy", 11, 16,
         TextReplacement::Gravity::before},
        {"inside a replaced part", "make deploy", "make ab", 9, 7},
        {"inside a replaced part, near its start", "make deploy", "make ab", 6, 6},
        {"after a removal", "make prod deploy", "make deploy", 16, 11},
        {"a pair replaced whole", smile + "a", grin + "a", 2, 2},
        {"before a replaced pair", "a" + smile, "a" + grin, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextReplacement change = TextReplacement::between(c.before, c.after);
        EXPECT_EQ(c.before.left(change.start) + c.after.mid(change.start, change.inserted) +
                      c.before.mid(change.start + change.removed),
                  c.after);
        EXPECT_FALSE(c.after.mid(change.start, change.inserted).startsWith(QChar(0xDE01)));
        EXPECT_EQ(change.map(c.position, c.gravity), c.expected);
    }
}

}  // namespace
