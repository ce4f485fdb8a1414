#include "Korvane/preferences/views/WrappedRowLines.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QTextLayout>

using namespace korvane;

namespace {

// The lines as a layout of the whole text gives them: the first lines as wrapped, the rest of
// the text on the last one, elided. Laying out a long text whole is what the rows must not do,
// and what their lines must equal.
QStringList wholeTextLines(QString text, const QFont& font, int width, int maximum) {
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        if (lines.size() == maximum - 1) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.push_back(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        QString part = text.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        lines.push_back(part);
    }
    layout.endLayout();
    if (lines.isEmpty()) {
        lines.push_back(QString());
    }
    return lines;
}

QString repeated(const QString& part, int times) {
    QString text;
    for (int time = 0; time < times; ++time) {
        text += part;
    }
    return text;
}

}  // namespace

// Words, line breaks, one long word, families and flags, right-to-left words: each at a narrow,
// a middling and a wide row, in the fixed-width font of the rows and the application's own.
TEST(WrappedRowLines, AreTheLinesOfTheWholeTextWhateverItsLength) {
    const QString family =
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const QString flag = QString::fromUtf8("\U0001F1E9\U0001F1EA");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"empty", ""},
        {"short", "sshpass -p ‹redacted› ssh host"},
        {"words over many lines", repeated("alpha beta gamma delta epsilon ", 60)},
        {"line breaks, the rest on the last line",
         "cd /srv\nls -la\nmake all\nmake install\n" + repeated("tail words ", 40)},
        {"a line break where the second line ends", "first line\nsecond line\n"},
        {"one long word", "echo " + QString(5000, 'x')},
        {"families and flags", "echo " + repeated(family + flag, 400)},
        {"families between words", repeated("run " + family + " then " + flag + " ", 80)},
        {"right-to-left words", repeated("scp /srv/אחד/שתיים host: ", 50)},
    };
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (const QFont& font : {fixed, QGuiApplication::font()}) {
        for (const int width : {120, 333, 800}) {
            for (const auto& [name, text] : cases) {
                SCOPED_TRACE(::testing::Message() << name << " at " << width);
                EXPECT_EQ(wrappedRowLines(text, font, width, 3),
                          wholeTextLines(text, font, width, 3));
            }
        }
    }
}
