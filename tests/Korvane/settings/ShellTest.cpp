/*
 * Checks how the login shell field of a password database entry picks the supported shell.
 * shellForLoginShell is exercised directly over a table of paths. detectDefaultShell is exercised
 * as other users: each call runs in a forked child that takes that user's identity and reports the
 * chosen Shell as its exit code. That second test only runs as root.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Korvane/settings/Shell.h"

using korvane::Shell;

TEST(DefaultShell, LoginShellFieldSelectsShellByLastPathComponent) {
    // A trailing slash still yields bash. "Bash" and "bash5" fall to zsh, so the name must match
    // exactly. "/bin/fish/.." is not resolved to fish. The empty and "/" values also give zsh.
    const std::pair<const char*, Shell> cases[] = {
        {"/opt/homebrew/bin/fish", Shell::fish},
        {"/usr/bin/fish", Shell::fish},
        {"/bin/bash", Shell::bash},
        {"/usr/local/bin/bash/", Shell::bash},
        {"bash", Shell::bash},
        {"/bin/zsh", Shell::zsh},
        {"/bin/sh", Shell::zsh},
        {"/bin/tcsh", Shell::zsh},
        {"/usr/sbin/nologin", Shell::zsh},
        {"/bin/Bash", Shell::zsh},
        {"/bin/bash5", Shell::zsh},
        {"/bin/fish/..", Shell::zsh},
        {"", Shell::zsh},
        {"/", Shell::zsh},
    };
    for (const auto& [loginShell, expected] : cases) {
        // Streaming the login shell names the failing case in the report.
        EXPECT_EQ(korvane::shellForLoginShell(loginShell), expected) << loginShell;
    }
}

// Runs detectDefaultShell() as another user in a child process, since the password database
// entry of the real user is what counts.
static int detectedShellCodeAs(uid_t uid) {
    // Forking keeps the identity change in the child, so the test process stays root for the next
    // call.
    const pid_t child = ::fork();
    if (child == 0) {
        // The child leaves through _exit, which runs no atexit handlers and flushes no stdio
        // buffers copied from the parent.
        if (::setresuid(uid, uid, uid) != 0) {
            ::_exit(100);
        }
        ::_exit(static_cast<int>(korvane::detectDefaultShell()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that did not exit normally, for example one killed by a signal, gives -1 instead of
    // a code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DefaultShell, ReadsTheRealUsersPasswordDatabaseEntry) {
    // Only root may switch to another user's uid with setresuid.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to take another user's identity";
    }
    const passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr);
    const std::string rootShell = root->pw_shell;
    // The expectation is derived from root's actual entry, which differs between machines.
    // Matching is by suffix, so "/usr/bin/bash" and "/bin/bash" both expect bash.
    const Shell rootExpected = rootShell.ends_with("/bash")   ? Shell::bash
                               : rootShell.ends_with("/fish") ? Shell::fish
                                                              : Shell::zsh;
    EXPECT_EQ(detectedShellCodeAs(0), static_cast<int>(rootExpected)) << rootShell;
    // nobody's login shell is nologin, which selects zsh; so does a user without an entry.
    EXPECT_EQ(detectedShellCodeAs(65534), static_cast<int>(Shell::zsh));
    EXPECT_EQ(detectedShellCodeAs(54321), static_cast<int>(Shell::zsh));
}
