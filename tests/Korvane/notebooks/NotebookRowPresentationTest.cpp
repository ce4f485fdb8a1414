/*
 * Checks NotebookRowPresentation::of in table form. From a row type, raw text and placeholder
 * values it gives the shown text, the empty flag, the opacity, the fill-and-copy offer, the link
 * and a note's markdown spans. renderMarkdown is checked at the end for contrast.
 */
#include "Korvane/notebooks/NotebookRowPresentation.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

using Type = NotebookRowType;

// The value of "e" is empty, so a note of "{{e}}" fills to nothing. It shows the empty text with
// opacity 0.8, while a note that is empty before filling gets 0.6. A link of "{{e}}" shows "" and
// is not flagged empty.
TEST(NotebookRowPresentationTest, EmptyTextsOpacityAndFilling) {
    const std::map<std::string, std::string> values{
        {"e", ""}, {"host", "example"}, {"site", "https://example.com"}};
    struct Case {
        Type type;
        QString raw;
        QString shown;
        bool empty;
        double opacity;
        bool fillAndCopy;
    };
    const Case cases[] = {
        {Type::command, "", "[command is empty]", true, 1.0, false},
        {Type::command, "ssh {{host}}", "ssh example", false, 1.0, true},
        // The menu goes by the raw text: a placeholder without a value still offers it.
        {Type::command, "ls {{ missing }}", "ls {{ missing }}", false, 1.0, true},
        {Type::command, "ls", "ls", false, 1.0, false},
        {Type::note, "{{e}}", "[note is empty]", true, 0.8, false},
        {Type::note, "", "[note is empty]", true, 0.6, false},
        {Type::note, "hi", "hi", false, 0.8, false},
        {Type::link, "{{e}}", "", false, 1.0, false},
        {Type::link, "", "[link is empty]", true, 0.6, false},
    };
    for (const auto& c : cases) {
        const auto shown = NotebookRowPresentation::of(c.type, c.raw, values);
        EXPECT_EQ(shown.shownText, c.shown) << c.raw.toStdString();
        EXPECT_EQ(shown.showsEmptyText, c.empty) << c.raw.toStdString();
        EXPECT_DOUBLE_EQ(shown.opacity, c.opacity) << c.raw.toStdString();
        EXPECT_EQ(shown.offersFillAndCopy, c.fillAndCopy) << c.raw.toStdString();
    }
    EXPECT_EQ(NotebookRowPresentation::of(Type::command, "", values).filledText, "")
        << "Copy of an empty command copies nothing but an empty text";
}

// A link is offered only when the filled text has a scheme. "{{host}}/x" fills to "example.com/x"
// and so has none, while "{{base}}/x" gains one. A space or a leading digit also leaves no link.
TEST(NotebookRowPresentationTest, LinkRowsNeedASchemeAfterFilling) {
    const std::map<std::string, std::string> values{{"base", "https://example.com"},
                                                    {"host", "example.com"}};
    struct Case {
        QString raw;
        QString link;
    };
    const Case cases[] = {
        {"example.com/x", ""},
        {"https://example.com/x", "https://example.com/x"},
        {"{{base}}/x", "https://example.com/x"},
        {"{{host}}/x", ""},
        {"https://example.com/a b", ""},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"1http://x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NotebookRowPresentation::of(Type::link, c.raw, values).link, c.link)
            << c.raw.toStdString();
    }
}

// Only inline emphasis, strikethrough, links and code become spans. HTML tags, headings, list
// markers, repeated spaces and images stay as typed text, and code keeps its contents literal.
TEST(NotebookRowPresentationTest, NotesShowInlineMarkdownAndKeepTheRestAsTyped) {
    const auto spans = [](const QString& raw) {
        return NotebookRowPresentation::of(Type::note, raw, {}).spans->runs();
    };
    auto html = spans("<b>x</b> *y*");
    ASSERT_EQ(html.size(), 2u);
    EXPECT_EQ(html[0].text, "<b>x</b> ");
    EXPECT_FALSE(html[0].emphasis);
    EXPECT_EQ(html[1].text, "y");
    EXPECT_TRUE(html[1].emphasis);

    EXPECT_EQ(spans("# x").at(0).text, "# x");
    EXPECT_EQ(spans("a  b\n  - c").at(0).text, "a  b\n  - c");

    auto struck = spans("~~old~~ new");
    EXPECT_EQ(struck.at(0).text, "old");
    EXPECT_TRUE(struck.at(0).strikethrough);

    auto link = spans("see [docs](https://example.com/d)");
    ASSERT_EQ(link.size(), 2u);
    EXPECT_EQ(link[1].text, "docs");
    EXPECT_EQ(link[1].link, "https://example.com/d");

    EXPECT_EQ(spans("![logo](http://x/y.png)").at(0).text, "![logo](http://x/y.png)");
    EXPECT_EQ(spans("`![a](b)`").at(0).text, "![a](b)");
    EXPECT_TRUE(spans("`![a](b)`").at(0).code);

    // The answers of the explanation sheet keep their simpler reading.
    EXPECT_EQ(renderMarkdown("~~x~~ [a](b)").at(0).text, "~~x~~ a");
}

}  // namespace
