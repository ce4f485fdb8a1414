#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::singleInstance {

// The lock or the socket of the running instance could not be made.
class InstanceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The longest message a running instance accepts (a URL, or nothing to ask for a window).
inline constexpr std::size_t maximumMessageSize = 64 * 1024;

// Where the application's running instance of one container can be found: both files are in
// the container's "run/" folder, so that every start that uses the same container finds it,
// whatever else its environment holds (another $XDG_RUNTIME_DIR, or none).
struct Address {
    std::filesystem::path lockFile;    // "run/org.korvane.Korvane.lock" in the container
    std::filesystem::path socketFile;  // "run/korvane.sock" in the container
};

Address addressFor(const std::filesystem::path& container);
// The address for this user's container.
Address currentAddress();

// The one instance that serves the others: holds an exclusive lock on the lock file for as long
// as it lives (the system drops it when the process ends in any way) and listens on the socket,
// which only its user can open, in a folder that only its user can change. Connections from
// another user are closed unanswered.
//
// A message is taken in two steps, so that the sender's status is the truth: the primary
// answers whether it takes the message (or why not), and hands it to its handler only once the
// sender, still waiting, confirmed that it saw that answer. A sender that gave up first (the
// primary was stopped, or busy beyond the sender's patience) is never served late.
class Primary {
  public:
    // Called on the server's own thread with each message whose sender saw it taken.
    using Handler = std::function<void(std::string message)>;
    // Called on the server's own thread before the answer: none to take the message, else
    // why it cannot be (a sentence for the sender to print). Must not wait long: the sender
    // waits for the answer.
    using Decide = std::function<std::optional<std::string>(const std::string& message)>;

    // Becomes the primary: nullptr when another process holds the lock. Replaces a socket left
    // by a primary that ended without removing it. Throws InstanceError when the folders, the
    // lock file or the socket cannot be made, or when the socket's folder belongs to another
    // user or others may change it.
    static std::unique_ptr<Primary> acquire(const Address& address);
    ~Primary();
    Primary(const Primary&) = delete;
    Primary& operator=(const Primary&) = delete;

    // Starts answering on a thread of its own; connections made before wait until then. Call
    // once. Without `decide` every message is taken.
    void serve(Handler handler, Decide decide = {});

  private:
    Primary(Address address, FileDescriptor lock, FileDescriptor listener);
    void run(const std::stop_token& stop);
    void answer(int connection) const;

    Address address_;
    FileDescriptor lock_;
    FileDescriptor listener_;
    FileDescriptor wakeRead_;
    FileDescriptor wakeWrite_;
    Handler handler_;
    Decide decide_;
    std::jthread thread_;
};

// How a message to the primary went.
enum class Delivery {
    acknowledged,  // the primary took it
    refused,       // the primary answered that it cannot take it, and why
    noAnswer,      // nothing listens, or the primary did not answer in time
};

// Sends `message` to the primary at `address`: connects (retrying while nothing listens yet),
// waits for the answer and confirms one that takes the message, in all for at most
// `patience`; a message not confirmed in time is dropped by the primary. `refusal`, when
// given, receives the primary's reason for a refusal.
Delivery sendToPrimary(const Address& address, std::string_view message,
                       std::chrono::milliseconds patience = std::chrono::seconds(5),
                       std::string* refusal = nullptr);

// Whether a primary holds the lock at `address` now.
bool isPrimaryRunning(const Address& address);

}  // namespace korvane::singleInstance
