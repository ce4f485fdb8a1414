#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>
#include <stop_token>
#include <thread>

namespace korvane::bench {

// The CPU time the calling thread has used, in ms: unlike the wall clock, it leaves out the
// time the thread waited for a core on a busy machine.
inline double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The time the calling thread has waited, runnable, for a core, in ms (the scheduler's
// statistics; 0 where the kernel keeps none): a stall the thread spent there was the machine's
// load, not the thread's work.
inline double threadRunQueueMs() {
    std::ifstream stats("/proc/thread-self/schedstat");
    double onCpuNs = 0;
    double waitingNs = 0;
    if (!(stats >> onCpuNs >> waitingNs)) {
        return 0;
    }
    return waitingNs / 1e6;
}

// The longest gap between two beats of a 5-ms timer, the thread's CPU time within it and the
// time it waited for a core within it; the rest of the gap it was blocked or idle. Also the
// most CPU time the thread used between any two beats: the longest stall its own work made.
struct Stall {
    double longestMs = 0;
    double cpuMs = 0;
    double waitMs = 0;
    double mostCpuMs = 0;
};

// The machine's own share of a stall: a thread that does nothing but sleep 5 ms at a time, and
// the most it woke late while it ran. On an idle machine that is well under a millisecond; on
// a busy one it is the wait for a core that any thread, the GUI thread too, may meet.
class LateWakeups {
  public:
    LateWakeups()
        : thread_([this](const std::stop_token& stop) {
              using Clock = std::chrono::steady_clock;
              constexpr auto period = std::chrono::milliseconds(5);
              while (!stop.stop_requested()) {
                  const auto asleep = Clock::now();
                  std::this_thread::sleep_for(period);
                  const double late =
                      std::chrono::duration<double, std::milli>(Clock::now() - asleep - period)
                          .count();
                  if (late > latestMs_.load()) {
                      latestMs_.store(late);
                  }
              }
          }) {}

    // The most a wakeup came late so far, in ms.
    double mostLateMs() const { return latestMs_.load(); }

  private:
    std::atomic<double> latestMs_{0};
    std::jthread thread_;
};

// The longest stall while `done` is false (at most `limitMs`); `program` names the benchmark
// in the note that it gave up waiting.
template <typename Done>
Stall longestStallWithCpu(const char* program, Done done, int limitMs) {
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    QElapsedTimer since;
    double sinceCpu = threadCpuMs();
    double sinceWait = threadRunQueueMs();
    Stall stall;
    const auto beat = [&] {
        const double gap = since.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        const double wait = threadRunQueueMs();
        if (gap > stall.longestMs) {
            stall = {gap, cpu - sinceCpu, wait - sinceWait, stall.mostCpuMs};
        }
        stall.mostCpuMs = std::max(stall.mostCpuMs, cpu - sinceCpu);
        since.restart();
        sinceCpu = cpu;
        sinceWait = wait;
    };
    QObject::connect(&heartbeat, &QTimer::timeout, beat);
    since.start();
    heartbeat.start();
    QElapsedTimer limit;
    limit.start();
    // Asleep between events: processEvents with a time limit drops WaitForMoreEvents and spins,
    // and the spinning would count as the stalls' CPU time. The heartbeat wakes the wait.
    while (!done() && limit.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    beat();
    if (!done()) {
        std::cerr << program << ": gave up waiting after " << limitMs / 1000 << " s\n";
    }
    return stall;
}

template <typename Done>
double longestStall(const char* program, Done done, int limitMs) {
    return longestStallWithCpu(program, done, limitMs).longestMs;
}

}  // namespace korvane::bench
