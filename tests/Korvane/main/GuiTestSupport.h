#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "KorvaneKit/platform/Logger.h"

namespace korvane::testing {

// Lets queued calls (results of the data service's thread) arrive until `condition` holds,
// for at most 10 s.
template <typename Condition>
bool eventually(Condition condition) {
    return QTest::qWaitFor(condition, 10000);
}

// Shows `widget` and waits until it is the active window.
inline void showActive(QWidget& widget) {
    widget.show();
    QApplication::setActiveWindow(&widget);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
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
