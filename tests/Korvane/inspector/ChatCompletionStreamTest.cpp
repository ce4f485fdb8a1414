// The streamed body of a chat completion read on its own, without a server: what a server
// that never ends its event can make it hold.

#include "Korvane/inspector/ChatCompletionStream.h"

#include <gtest/gtest.h>

using namespace korvane;

TEST(ChatCompletionStreamTest, AnEventThatNeverEndsIsCutOffLikeAnOverlongLine) {
    // Each line is short, but without the blank line after them they make one event that
    // would grow as long as the server writes.
    const QByteArray line = "data: " + QByteArray(1018, 'x') + "\n";
    ChatCompletionStream stream;
    for (int index = 0; index < 2048 && stream.state() == ChatCompletionStream::State::streaming;
         ++index) {
        stream.feed(line);
    }
    ASSERT_EQ(stream.state(), ChatCompletionStream::State::failed);
    EXPECT_EQ(stream.error().kind, LanguageModelError::Kind::timedOut);
    EXPECT_TRUE(stream.content().isEmpty());
}

TEST(ChatCompletionStreamTest, AnEventOfManyLinesWithinTheLimitIsRead) {
    // A chunk's JSON may come on several "data:" lines; they join with line feeds.
    ChatCompletionStream stream;
    stream.feed("data: {\"choices\":\ndata: [{\"delta\":{\"content\":\"hi\"},\n");
    stream.feed("data: \"finish_reason\":\"stop\"}]}\n\n");
    EXPECT_EQ(stream.state(), ChatCompletionStream::State::done);
    EXPECT_EQ(stream.content(), "hi");
}
