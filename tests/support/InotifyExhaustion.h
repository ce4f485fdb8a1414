#pragma once

#include <sys/types.h>

#include <filesystem>
#include <vector>

#include "KorvaneKit/platform/FileDescriptor.h"

namespace korvane::testing {

// A user id that no account has, chosen by this test process: the per-user limits of it (the
// inotify instances above all) concern nothing else on the machine, not even another test
// process. Lowering a limit for the whole machine would touch every program of every user.
uid_t throwawayUser();

// Gives `path` and everything below it to `user` (its owner and group).
void giveToUser(const std::filesystem::path& path, uid_t user);

// Switches the calling process (a forked child) to `user` and its group, without supplementary
// groups. Returns false when the system refuses.
bool becomeUser(uid_t user);

// Opens inotify instances until inotify_init1 fails; `refusal` is its errno then (EMFILE once
// the user's fs.inotify.max_user_instances are all open).
struct HeldInotifyInstances {
    std::vector<FileDescriptor> instances;
    int refusal = 0;
};
HeldInotifyInstances holdEveryInotifyInstance();

// A child of this process that, as `user`, holds every inotify instance the user may open, as a
// desktop full of editors and file managers can: while it lives, each inotify_init1 of that
// user fails with EMFILE.
class InotifyExhaustion {
  public:
    // Throws std::runtime_error when the instances could not all be taken.
    explicit InotifyExhaustion(uid_t user);
    // Ends the holder: the instances are the user's again.
    ~InotifyExhaustion();
    InotifyExhaustion(const InotifyExhaustion&) = delete;
    InotifyExhaustion& operator=(const InotifyExhaustion&) = delete;

    int heldInstances() const { return held_; }

  private:
    pid_t pid_ = -1;
    int held_ = 0;
};

}  // namespace korvane::testing
