#pragma once

// Texts whose shown form differs from what is stored, for the tests that copy from a view: each
// copy must give the stored characters, whatever the view added, wrote otherwise or collapsed.

#include <QString>
#include <vector>

namespace korvane::testing {

struct StoredText {
    const char* name;
    QString stored;
    // Two words of the text: a selection from the start of the first to the end of the last
    // copies what lies between them as stored; the last is also double-clicked.
    QString first;
    QString last;
};

inline std::vector<StoredText> storedTexts() {
    return {
        {"right-to-left words", QString::fromUtf8("cd /srv/שלום/עולם && ls -la"),
         QString::fromUtf8("שלום"), "ls"},
        {"a line that starts right to left", QString::fromUtf8("שלום עולם > hello.txt"),
         QString::fromUtf8("עולם"), "hello"},
        {"a direction control", QString::fromUtf8("ls invoice\u202Efdp && echo done"), "invoice",
         "done"},
        {"CR LF line ends",
         QString::fromUtf8("echo CRLFCMD first\r\necho second line\r\necho third line END"),
         "first", "second"},
        {"a lone CR and a paragraph separator",
         QString::fromUtf8("printf one\rprintf two\u2029printf three"), "one", "three"},
        {"a line split into pieces",
         "echo " + QString(5000, QLatin1Char('a')) + QString::fromUtf8(" tail\r\nזה END"), "echo",
         "tail"},
    };
}

// The stored characters from the start of `first` to the end of `last`.
inline QString storedBetween(const StoredText& text) {
    const qsizetype from = text.stored.indexOf(text.first);
    const qsizetype to = text.stored.lastIndexOf(text.last) + text.last.size();
    return text.stored.mid(from, to - from);
}

}  // namespace korvane::testing
