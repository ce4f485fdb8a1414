#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <ctime>
#include <iostream>

namespace korvane::bench {

// The CPU time the calling thread has used, in ms: unlike the wall clock, it leaves out the
// time the thread waited for a core on a busy machine.
inline double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest gap between two beats of a 5-ms timer and the thread's CPU time within it.
struct Stall {
    double longestMs = 0;
    double cpuMs = 0;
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
    Stall stall;
    const auto beat = [&] {
        const double gap = since.nsecsElapsed() / 1e6;
        const double cpu = threadCpuMs();
        if (gap > stall.longestMs) {
            stall = {gap, cpu - sinceCpu};
        }
        since.restart();
        sinceCpu = cpu;
    };
    QObject::connect(&heartbeat, &QTimer::timeout, beat);
    since.start();
    heartbeat.start();
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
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
