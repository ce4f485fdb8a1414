#include "KorvaneKit/platform/WriteAll.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <string>

#include "KorvaneKit/platform/FileDescriptor.h"
#include "support/SignalHandling.h"

using namespace korvane;

namespace {

// Catches `signal` with a handler that does nothing, installed without SA_RESTART so that the
// signal makes a blocked write return early (EINTR, or the count written so far). Restores
// the previous disposition afterwards.
class CaughtSignal : public korvane::testing::SignalHandling {
  public:
    explicit CaughtSignal(int signal) : SignalHandling(signal, [](int) {}) {}
};

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    Pipe() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            readEnd.reset(ends[0]);
            writeEnd.reset(ends[1]);
        }
    }
};

}  // namespace

// The writer blocks on a pipe far smaller than its text while the reader keeps signalling
// it: its writes come back cut short or interrupted, and all of the text must still arrive
// in order.
TEST(WriteAll, InterruptedAndPartialWritesDeliverTheWholeText) {
    const CaughtSignal interrupt(SIGUSR1);
    Pipe pipe;
    ASSERT_TRUE(pipe.writeEnd.isOpen());
    ::fcntl(pipe.writeEnd.get(), F_SETPIPE_SZ, 4096);
    std::string text(1 << 20, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 23);
    }

    std::promise<pthread_t> writerThread;
    auto written = std::async(std::launch::async, [&] {
        writerThread.set_value(::pthread_self());
        const auto error = writeAll(pipe.writeEnd.get(), text);
        pipe.writeEnd.reset();
        return error;
    });
    const pthread_t writer = writerThread.get_future().get();
    std::string received;
    char buffer[1000];
    while (true) {
        ::pthread_kill(writer, SIGUSR1);
        const ssize_t length = ::read(pipe.readEnd.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            break;
        }
        received.append(buffer, static_cast<size_t>(length));
    }

    EXPECT_FALSE(written.get());
    EXPECT_TRUE(received == text) << received.size() << " of " << text.size() << " bytes";
}

TEST(WriteAll, FailureIsReportedWithItsCause) {
    Pipe closedPipe;
    closedPipe.readEnd.reset();
    const CaughtSignal noBrokenPipeSignal(SIGPIPE);
    const FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    const FileDescriptor readOnly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    struct Case {
        const char* what;
        int descriptor;
        std::errc error;
    };
    const Case cases[] = {
        {"full device", full.get(), std::errc::no_space_on_device},
        {"pipe without reader", closedPipe.writeEnd.get(), std::errc::broken_pipe},
        {"opened for reading", readOnly.get(), std::errc::bad_file_descriptor},
        {"no descriptor", -1, std::errc::bad_file_descriptor},
    };
    for (const auto& [what, descriptor, error] : cases) {
        EXPECT_EQ(writeAll(descriptor, "some text"), error) << what;
    }
}
