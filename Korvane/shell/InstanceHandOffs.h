#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace korvane {

// The URLs that later starts of the application hand to the running instance. A later start
// is told that its URL is taken only when a window can take it, so that its status is the
// truth: while the instance still opens its database the answer waits a moment for the
// windows; while a warning waits for the user, or once the instance cannot take URLs any more
// (its database cannot be opened, it quits), the later start is told why instead.
//
// decide() and arrived() are called on the single-instance server's thread, everything else
// on the GUI thread.
class InstanceHandOffs {
    Q_DECLARE_TR_FUNCTIONS(InstanceHandOffs)

  public:
    // How long a later start's answer waits for the windows while the instance starts. Less
    // than the later start's own patience, so that it hears why rather than nothing.
    static constexpr std::chrono::milliseconds startPatience{3000};

    // URLs are opened through queued calls on `receiver`, which lives on the GUI thread.
    explicit InstanceHandOffs(QObject& receiver,
                              std::chrono::milliseconds patience = startPatience);

    // None when a window can take a later start's URL; else why it cannot (a sentence for the
    // later start to print).
    std::optional<std::string> decide();
    // A URL whose sender saw it taken: opened in a window.
    void arrived(std::string url);

    // A warning waits for the user: later starts are told so at once.
    void awaitUser();
    // The user answered it and the instance goes on starting.
    void userAnswered();
    // The windows can take URLs: opens `first` (empty: a window) through `open`, then every
    // URL that later starts hand over, until windowsGone().
    void deliverTo(std::function<void(const QString&)> open, const QString& first);
    // No URL can be taken any more, for `reason`; the first reason given stays.
    void refuse(const QString& reason);
    // The windows go (the instance quits).
    void windowsGone();

  private:
    enum class State { starting, awaitingUser, accepting, refused };

    void setState(State state);

    QObject& receiver_;
    std::chrono::milliseconds patience_;
    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::starting;
    std::string refusal_;
    // Read and written on the GUI thread only.
    std::function<void(const QString&)> open_;
};

}  // namespace korvane
