#pragma once

// What the tests of the History page's widgets share: the search over a fake store, a run as
// the list shows it, and the texts of a context menu.

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <vector>

#include "Korvane/history/SearchViewModel.h"
#include "history/FakeHistoryStore.h"

namespace korvane::testing {

// A run of `command` in `directory` and `session`, all at one time.
inline HistoryItem historyRun(const std::string& id, const std::string& command,
                              const std::string& directory = "/src",
                              const std::string& session = "S1") {
    return HistoryItem(id, 1, command, Date(std::chrono::seconds(1'699'990'000)), directory,
                       session, "me", "host", 0, directory, 1, "zsh");
}

// The menu's entries by text, a separator as "-".
inline std::vector<std::string> menuTitles(const QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    return texts;
}

inline QAction* actionTitled(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// The History search over a store whose answers the test gives, with its settings in a
// temporary folder, a manual clock (at 2023-11-14 22:13:20 UTC unless given) and UTC's
// calendar.
class SearchTestModel {
  protected:
    explicit SearchTestModel(
        Clock::WallTime start = Clock::WallTime(std::chrono::seconds(1'700'000'000)))
        : clock_(start),
          defaults_(settings_.filePath("Korvane.conf")),
          model_(store_, defaults_, clock_, [] { return Calendar::gregorian("UTC"); }) {}

    QTemporaryDir settings_;
    ManualClock clock_;
    FakeHistoryStore store_;
    UserDefaults defaults_;
    SearchViewModel model_;
};

}  // namespace korvane::testing
