#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <iostream>

namespace korvane::bench {

// The longest gap between two beats of a 5-ms timer while `done` is false (at most `limitMs`);
// `program` names the benchmark in the note that it gave up waiting.
template <typename Done>
double longestStall(const char* program, Done done, int limitMs) {
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(5);
    QElapsedTimer since;
    double longest = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longest = std::max(longest, since.nsecsElapsed() / 1e6);
        since.restart();
    });
    since.start();
    heartbeat.start();
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    longest = std::max(longest, since.nsecsElapsed() / 1e6);
    if (!done()) {
        std::cerr << program << ": gave up waiting after " << limitMs / 1000 << " s\n";
    }
    return longest;
}

}  // namespace korvane::bench
