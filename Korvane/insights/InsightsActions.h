#pragma once

#include <QString>
#include <functional>

namespace korvane {

// What a statistics card can ask of its page: show the history searched for a command or
// filtered to a directory, or copy a text. Copies share what the callbacks capture.
struct InsightsActions {
    std::function<void(const QString&)> showCommand;
    std::function<void(const QString&)> showDirectory;
    std::function<void(const QString&)> copy;
};

}  // namespace korvane
