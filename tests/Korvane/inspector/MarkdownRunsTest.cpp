// The answer's Markdown: inline styles only, everything else as typed.

#include "Korvane/inspector/MarkdownRuns.h"

#include <gtest/gtest.h>

using namespace korvane;

namespace {

QString plain(const std::vector<StyledRun>& runs) {
    QString text;
    for (const auto& run : runs) {
        text += run.text;
    }
    return text;
}

}  // namespace

TEST(MarkdownRunsTest, StylesEmphasisStrongAndCode) {
    const auto runs = renderMarkdown("Use **bold**, *em* and `rm -rf` here");
    const std::vector<StyledRun> expected = {
        {"Use ", false, false, false},  {"bold", true, false, false},
        {", ", false, false, false},    {"em", false, true, false},
        {" and ", false, false, false}, {"rm -rf", false, false, true},
        {" here", false, false, false}};
    EXPECT_EQ(runs, expected);
    // Emphasis at the start of a line is not taken for a list marker.
    EXPECT_EQ(renderMarkdown("**Warning:** deletes").front(), (StyledRun{"Warning:", true}));
}

TEST(MarkdownRunsTest, KeepsBlockSyntaxAndRawHtmlAsTyped) {
    const char* asTyped[] = {
        "# Title",
        "## Flags\n\n- item\n* star\n+ plus",
        "1. one\n2) two\n  10. indented",
        "> quote",
        "```bash\nls\n```",
        "---",
        "[ref]: http://127.0.0.1/x",
        "<b>x</b> and <img src=\"http://127.0.0.1/i.png\">",
        "\n\nblank lines\n\n",
        "\ttab and  double  spaces",
    };
    for (const char* text : asTyped) {
        SCOPED_TRACE(text);
        const auto runs = renderMarkdown(text);
        EXPECT_EQ(plain(runs), QString(text));
        for (const auto& run : runs) {
            EXPECT_FALSE(run.strong || run.emphasis || run.code);
        }
    }
}

TEST(MarkdownRunsTest, LinksAndImagesShowOnlyTheirText) {
    EXPECT_EQ(plain(renderMarkdown("See [site](http://127.0.0.1:8080/x) now")), "See site now");
    EXPECT_EQ(plain(renderMarkdown("![a diagram](http://127.0.0.1:8080/i.png)")), "a diagram");
    EXPECT_EQ(plain(renderMarkdown("Tom &amp; Jerry &#x41; &bogus;")), "Tom & Jerry A &bogus;");
}
