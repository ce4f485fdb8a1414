// A notebook as Markdown: the text that its export writes and its copy hands on.

#include "KorvaneKit/notebooks/NotebookMarkdown.h"

#include <gtest/gtest.h>

#include "NotebookTestSupport.h"
#include "support/TemporaryDirectory.h"

using namespace korvane;
using namespace korvane::testing;

namespace {

using Rows = std::vector<std::pair<NotebookRowType, std::string>>;

TEST(NotebookMarkdownTest, DeployMatchesItsGoldenFileByteForByte) {
    TemporaryDirectory directory;
    OwnerQueue queue;
    const auto store = openStore(directory / "data.store", queue);
    const NotebookFixture fixture = NotebookFixture::insert(*store);
    // Rows by position whatever order the store holds them in; the trashed row left out; the
    // raw texts, placeholders unfilled.
    EXPECT_EQ(
        notebookMarkdown(*fixture.deploy),
        fileBytes(std::filesystem::path(KORVANE_FIXTURES_DIR) / "notebooks" / "Deploy.markdown"));
}

TEST(NotebookMarkdownTest, FencesOutgrowEveryBacktickRunInTheCommand) {
    const struct {
        std::string command;
        std::string markdown;
    } cases[] = {
        {"", "```\n\n```"},
        {"ls -la", "```\nls -la\n```"},
        {"``", "```\n``\n```"},
        {"echo `date` ``x``", "```\necho `date` ``x``\n```"},
        {"```", "````\n```\n````"},
        {"`````", "``````\n`````\n``````"},
        {"a ``` b `````` c", "```````\na ``` b `````` c\n```````"},
    };
    for (const auto& [command, markdown] : cases) {
        EXPECT_EQ(rowMarkdown(NotebookRowType::command, command), markdown) << command;
    }
}

TEST(NotebookMarkdownTest, BacktickRunsAreTheMaximalRuns) {
    EXPECT_TRUE(backtickRuns("no ticks").empty());
    EXPECT_EQ(backtickRuns("`a``b```"), (std::vector<std::string_view>{"`", "``", "```"}));
    EXPECT_EQ(backtickRuns("`````"), (std::vector<std::string_view>{"`````"}));
}

TEST(NotebookMarkdownTest, PartsAreJoinedByBlankLinesAndTakenAsTyped) {
    // No rows: the name alone, no line feed at the end; an empty name gives four asterisks.
    EXPECT_EQ(notebookMarkdown("Deploy", {}), "**Deploy**");
    EXPECT_EQ(notebookMarkdown("", {}), "****");
    // An empty note between two parts: two separators meet.
    EXPECT_EQ(notebookMarkdown("N", Rows{{NotebookRowType::note, "a"},
                                         {NotebookRowType::note, ""},
                                         {NotebookRowType::note, "b"}}),
              "**N**\n\na\n\n\n\nb");
    // An empty note at the end leaves one separator at the end.
    EXPECT_EQ(notebookMarkdown("N", Rows{{NotebookRowType::note, ""}}), "**N**\n\n");
    // Nothing is escaped or encoded: names, notes and links go in as typed.
    EXPECT_EQ(notebookMarkdown("a*b [c]", Rows{{NotebookRowType::link, "x y [z](w)"},
                                               {NotebookRowType::note, "<b>*hi*</b>"}}),
              "**a*b [c]**\n\n[x y [z](w)](x y [z](w))\n\n<b>*hi*</b>");
}

}  // namespace
