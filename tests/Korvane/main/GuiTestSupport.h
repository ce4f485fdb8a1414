#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "Korvane/support/ServiceThread.h"
#include "KorvaneKit/platform/Logger.h"

namespace korvane::testing {

// The calling thread's own CPU time in ms: a loaded machine's waits for a core are not the
// view's.
inline double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The least CPU time in ms the calling thread spends on `action` over `samples` runs. Other work
// on the machine only ever adds to a thread's CPU time (its core's caches and pipeline shared),
// and by a different amount from one moment to the next; the least of a few runs is what the
// work itself costs, so that two costs compare the work rather than the load around each.
template <typename Action>
double leastThreadCpuMs(int samples, Action&& action) {
    double least = std::numeric_limits<double>::infinity();
    for (int sample = 0; sample < samples; ++sample) {
        const double began = threadCpuMs();
        action();
        least = std::min(least, threadCpuMs() - began);
    }
    return least;
}

// Lets queued calls (results of the data service's thread) arrive until `condition` holds,
// for at most 10 s.
template <typename Condition>
bool eventually(Condition condition) {
    return QTest::qWaitFor(condition, 10000);
}

// Lets every job given to `thread` so far end and report back (jobs run in order, so a job
// given now is done only after all of them); false when that took more than 10 s.
[[nodiscard]] inline bool drain(ServiceThread& thread, QObject* receiver) {
    bool done = false;
    thread.run<bool>(
        receiver, {}, [](DataService&, std::stop_token) { return true; },
        [&done](JobResult<bool>) { done = true; });
    return eventually([&] { return done; });
}

// The message boxes on screen now, wherever they were opened from.
inline std::vector<QMessageBox*> visibleMessageBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            boxes.push_back(box);
        }
    }
    return boxes;
}

// Shows `widget` and waits until it is the active window.
inline void showActive(QWidget& widget) {
    widget.show();
    QApplication::setActiveWindow(&widget);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
}

// The text a tool tip shows: Qt draws it as rich text when it looks like markup, and as it is
// otherwise. Without the zero-width spaces that let a long word wrap, which show nothing.
inline QString shownToolTip(const QString& toolTip) {
    if (!Qt::mightBeRichText(toolTip)) {
        return toolTip;
    }
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText().remove(QChar(0x200B));
}

// What this process has logged so far (its current log file).
inline std::string loggedText() {
    std::string text;
    for (const auto& file : Logger::logFiles()) {
        std::ifstream stream(file);
        text.append(std::istreambuf_iterator<char>(stream), {});
    }
    return text;
}

}  // namespace korvane::testing
