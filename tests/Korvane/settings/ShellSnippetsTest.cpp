/*
 * Tests that the start-up texts for zsh, bash and fish are built correctly: the recording snippet,
 * the history import command, the search key binding, and the bundled texts from
 * configureShellTexts that wrap them. Each shell must quote the tool folder under its own rules.
 * Several tests run the real shell binaries with their start-up files turned off. With `-c` they
 * check that a quoted word comes back unchanged, and with `-n` they only parse a written file. The
 * awkwardFolders list drives both kinds of check. The configureShellTexts tests compare each field
 * with its single generator plus a trailing newline, and they check the error text that replaces
 * the snippets when a folder cannot go on the search path.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Korvane/settings/ConfigureShellTexts.h"
#include "Korvane/settings/ShellSnippets.h"
#include "Korvane/settings/ShellWord.h"
#include "support/Process.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using korvane::testing::occurrences;

using korvane::Shell;
using korvane::testing::runProcess;
using korvane::testing::TemporaryDirectory;

namespace {

// The order here is zsh, bash, fish, and every loop over shells visits them in that order.
constexpr Shell allShells[] = {Shell::zsh, Shell::bash, Shell::fish};

// Gives the argument list for a shell that skips the user's start-up files, so a user's own config
// cannot change what the tests see. Zsh leaves the switch and takes the final return. The paths
// are fixed, so these shells must be installed at exactly these places.
std::vector<std::string> shellWithoutStartupFiles(Shell shell) {
    switch (shell) {
        case Shell::bash:
            return {"/bin/bash", "--norc", "--noprofile"};
        case Shell::fish:
            return {"/usr/bin/fish", "--no-config"};
        case Shell::zsh:
            break;
    }
    return {"/bin/zsh", "-f"};
}

// Folders whose names hold what a shell would otherwise read: blanks, quotes, backslashes,
// expansions, non-ASCII text and our own insertion marks.
const char* const awkwardFolders[] = {
    "/opt/Korvane App/bin",         "/opt/it's/bin",
    "/opt/back\\slash\\/bin",       "/opt/\"$HOME\"`id`$(id)/bin",
    "/opt/a'\\'b\\\\'/bin",         "/opt/日本語 ü/bin",
    "/opt/@TOOL@/@TOOL_DIRECTORY@", "/opt/*?[a]{b,c}~!#;&|<>/bin",
};

}  // namespace

// Worked cases: zsh and bash close the single quote, add an escaped quote and reopen it (`'\''`),
// and they keep a backslash as it is. Fish accepts `\'` and `\\` inside single quotes, so only
// fish doubles the backslash. Dollar signs and double quotes stay literal in every case.
TEST(ShellWord, QuotesForEachShellsRules) {
    EXPECT_EQ(korvane::quotedShellWord(Shell::zsh, "/opt/it's"), R"('/opt/it'\''s')");
    EXPECT_EQ(korvane::quotedShellWord(Shell::bash, "/opt/a\\b"), R"('/opt/a\b')");
    EXPECT_EQ(korvane::quotedShellWord(Shell::fish, "/opt/it's"), R"('/opt/it\'s')");
    EXPECT_EQ(korvane::quotedShellWord(Shell::fish, "/opt/a\\b"), R"('/opt/a\\b')");
    EXPECT_EQ(korvane::quotedShellWord(Shell::fish, "$x \"y\""), R"('$x "y"')");
}

// `printf '%s'` prints the word with no added newline, so the output must match the folder byte
// for byte.
TEST(ShellWord, EachShellReadsTheQuotedWordBackUnchanged) {
    for (const Shell shell : allShells) {
        for (const std::string folder : awkwardFolders) {
            auto command = shellWithoutStartupFiles(shell);
            command.push_back("-c");
            command.push_back("printf '%s' " + korvane::quotedShellWord(shell, folder));
            const auto result = runProcess(command);
            EXPECT_EQ(result.status, 0) << result.standardError;
            EXPECT_EQ(result.standardOutput, folder) << korvane::shellName(shell);
        }
    }
}

// Counting checks that the folder is never left unquoted. The quoted folder appears once, where it
// is added to the path, and the quoted tool appears `mentions` times. The raw folder is inside
// both, so it must appear exactly 1 + mentions times (3 for zsh, 2 for bash, 4 for fish). Any
// extra copy would be an unquoted one.
TEST(ShellSnippets, NameTheToolFolderAsOneQuotedWordAtEachInsertionPoint) {
    const std::string folder = "/opt/Korvane App/bin";
    // zsh and fish name the tool in both of their calls, bash keeps it in one variable; fish
    // also looks whether it is there.
    const std::pair<Shell, size_t> toolMentions[] = {
        {Shell::zsh, 2}, {Shell::bash, 1}, {Shell::fish, 3}};
    for (const auto& [shell, mentions] : toolMentions) {
        const auto quotedFolder = korvane::quotedShellWord(shell, folder);
        const auto quotedTool = korvane::quotedShellWord(shell, folder + "/kovo");
        const auto snippet = korvane::recordingSnippet(shell, folder);
        EXPECT_EQ(occurrences(snippet, quotedFolder), 1u) << snippet;
        EXPECT_EQ(occurrences(snippet, quotedTool), mentions) << snippet;
        EXPECT_EQ(occurrences(snippet, folder), 1u + mentions) << snippet;
        // No `@TOOL…` insertion mark may be left unreplaced.
        EXPECT_EQ(snippet.find("@TOOL"), std::string::npos) << snippet;

        // The import must be one line that pipes into the quoted tool's import for the same shell.
        const auto import = korvane::importCommand(shell, folder);
        EXPECT_EQ(occurrences(import, quotedTool + " import --shell " +
                                          std::string(korvane::shellName(shell))),
                  1u)
            << import;
        EXPECT_EQ(import.find('\n'), std::string::npos);

        // The key binding calls `kovo` by name through the search path, so it never holds the
        // folder.
        const auto binding = korvane::searchKeyBindingSnippet(shell);
        EXPECT_EQ(occurrences(binding, "kovo search-ui --current-pwd -- "), 1u) << binding;
        EXPECT_EQ(binding.find(folder), std::string::npos);

        // None of the generator outputs ends in a newline; configureShellTexts adds the newline.
        for (const auto& text : {snippet, import, binding}) {
            EXPECT_FALSE(text.ends_with('\n'));
        }
    }
    // Exact forms for each shell: zsh appends to the path array, bash appends to PATH and keeps
    // the tool in a local variable, and fish uses fish_add_path.
    EXPECT_NE(korvane::recordingSnippet(Shell::zsh, folder).find("path+=('/opt/Korvane App/bin')"),
              std::string::npos);
    EXPECT_NE(korvane::recordingSnippet(Shell::bash, folder)
                  .find(R"(PATH="${PATH}:"'/opt/Korvane App/bin')"),
              std::string::npos);
    EXPECT_NE(korvane::recordingSnippet(Shell::bash, folder)
                  .find("local __kovo_bin='/opt/Korvane App/bin/kovo'"),
              std::string::npos);
    EXPECT_NE(korvane::recordingSnippet(Shell::fish, folder)
                  .find("fish_add_path --global --append '/opt/Korvane App/bin'"),
              std::string::npos);
    // HISTTIMEFORMAT set to `%s ` makes bash history print epoch seconds with each entry. The
    // backslash before `history` skips any alias of that name.
    EXPECT_EQ(
        korvane::importCommand(Shell::bash, "/usr/lib/korvane"),
        R"(HISTTIMEFORMAT="%s " \history 1000000 | '/usr/lib/korvane/kovo' import --shell bash)");
    EXPECT_NE(korvane::searchKeyBindingSnippet(Shell::fish).find("(commandline | string collect)"),
              std::string::npos);
}

// Each option is searched for starting from the previous match, so the order is enforced. The
// trailing space requires a separator after the option. Once a search fails, `at` is npos, so
// every later option fails too. Fish passes no `--start`.
TEST(ShellSnippets, PassTheRecordOptionsInTheirOrder) {
    const std::pair<Shell, std::vector<const char*>> cases[] = {
        {Shell::zsh,
         {"--shell", "--session", "--number", "--exit-code", "--pwd", "--to-pwd", "--username",
          "--hostname", "--start", "--duration-ms"}},
        {Shell::bash,
         {"--shell", "--session", "--number", "--start", "--duration-ms", "--exit-code", "--pwd",
          "--to-pwd", "--username", "--hostname"}},
        {Shell::fish,
         {"--shell", "--session", "--number", "--duration-ms", "--exit-code", "--pwd", "--to-pwd",
          "--username", "--hostname"}},
    };
    for (const auto& [shell, options] : cases) {
        const auto snippet = korvane::recordingSnippet(shell, "/usr/lib/korvane");
        auto at = snippet.find("record --shell");
        ASSERT_NE(at, std::string::npos);
        for (const char* option : options) {
            at = snippet.find(std::string(option) + " ", at);
            EXPECT_NE(at, std::string::npos) << korvane::shellName(shell) << " " << option;
        }
        // Through sudo, the tool keeps the invoking user's home and the values the hook reads.
        EXPECT_EQ(occurrences(snippet,
                              "sudo --set-home "
                              "--preserve-env=PWD,LOGNAME,USER,KOVO_SESSION,TERM_SESSION_ID "
                              "--user \"$SUDO_USER\" "),
                  1u);
    }
}

// All three shells accept `-n` to parse a file without running it. The three texts are written on
// separate lines.
TEST(ShellSnippets, AreValidShellSyntaxWhateverTheToolFolderHolds) {
    TemporaryDirectory directory;
    for (const Shell shell : allShells) {
        for (const std::string folder : awkwardFolders) {
            const auto file = directory / "snippet";
            // The temporary stream is closed at the end of this statement, before the shell reads
            // the file.
            std::ofstream(file) << korvane::recordingSnippet(shell, folder) << "\n"
                                << korvane::searchKeyBindingSnippet(shell) << "\n"
                                << korvane::importCommand(shell, folder) << "\n";
            auto command = shellWithoutStartupFiles(shell);
            command.push_back("-n");
            command.push_back(file.string());
            const auto result = runProcess(command);
            EXPECT_EQ(result.status, 0) << korvane::shellName(shell) << " " << folder << "\n"
                                        << result.standardError;
        }
    }
}

// A colon or newline cannot be part of a path list entry, and ":" alone tests the edge case. The
// direct generators throw an error whose text names the folder and mentions a colon.
// configureShellTexts does not throw: it puts the problem text in both folder-dependent fields and
// leaves the key binding as usual.
TEST(ShellSnippets, FolderThatCannotBeOnTheSearchPathGivesAnErrorText) {
    for (const std::string folder : {"/opt/a:b/bin", "/opt/line\nbreak/bin", ":"}) {
        for (const Shell shell : allShells) {
            try {
                korvane::recordingSnippet(shell, folder);
                ADD_FAILURE() << "no error for " << folder;
            } catch (const korvane::ToolDirectoryError& error) {
                EXPECT_NE(std::string(error.what()).find(folder), std::string::npos);
                EXPECT_NE(std::string(error.what()).find("colon"), std::string::npos);
            }
            EXPECT_THROW(korvane::importCommand(shell, folder), korvane::ToolDirectoryError);

            const auto texts = korvane::configureShellTexts(shell, folder);
            ASSERT_TRUE(texts.toolDirectoryProblem.has_value());
            EXPECT_EQ(texts.recordingSnippet, *texts.toolDirectoryProblem);
            EXPECT_EQ(texts.importCommand, *texts.toolDirectoryProblem);
            EXPECT_EQ(texts.searchKeyBindingSnippet,
                      korvane::searchKeyBindingSnippet(shell) + "\n");
        }
    }
    // A semicolon is allowed because quoting makes it harmless.
    EXPECT_FALSE(korvane::configureShellTexts(Shell::zsh, "/opt/a;b").toolDirectoryProblem);
}

// Each shell's start-up file must appear in the open command, which uses xdg-open, and in bold
// code in the instruction, together with the command that creates the file. The introduction names
// Debian's default shell and never mentions Mac or Terminal.
TEST(ConfigureShellTexts, EverySelectionDependentTextFollowsTheSelectedShell) {
    const std::pair<Shell, const char*> cases[] = {
        {Shell::zsh, "~/.zshrc"},
        {Shell::bash, "~/.bashrc"},
        {Shell::fish, "~/.config/fish/config.fish"},
    };
    const std::string folder = "/usr/lib/korvane";
    for (const auto& [shell, file] : cases) {
        const auto texts = korvane::configureShellTexts(shell, folder);
        EXPECT_EQ(korvane::configFile(shell), file);
        EXPECT_EQ(texts.openCommand, std::string("xdg-open ") + file + "\n");
        EXPECT_EQ(occurrences(texts.openInstruction, std::string("**`") + file + "`**"), 1u);
        EXPECT_EQ(occurrences(texts.openInstruction,
                              "**`" + korvane::createConfigFileCommand(shell) + "`**"),
                  1u);
        EXPECT_EQ(texts.recordingSnippet, korvane::recordingSnippet(shell, folder) + "\n");
        EXPECT_EQ(texts.importCommand, korvane::importCommand(shell, folder) + "\n");
        EXPECT_EQ(texts.searchKeyBindingSnippet, korvane::searchKeyBindingSnippet(shell) + "\n");
        EXPECT_FALSE(texts.toolDirectoryProblem);
        EXPECT_NE(texts.introduction.find("Debian is **`bash`**"), std::string::npos);
        EXPECT_EQ(texts.introduction.find("Mac"), std::string::npos);
        EXPECT_EQ(texts.reopenInstruction.find("Terminal"), std::string::npos);
    }
}

// The copy blocks as a user adds them to the start-up file one after the other
// (`pbpaste >> file`, or pasting at its end): each stays lines of its own.
TEST(ConfigureShellTexts, CopyBlocksAppendedOneAfterTheOtherStayValidShellCode) {
    // Every copy block ends in a newline, so pasting one after another keeps each block on lines
    // of its own. Only the recording snippet followed by the key binding is parsed here.
    TemporaryDirectory directory;
    for (const Shell shell : allShells) {
        const auto texts = korvane::configureShellTexts(shell, "/usr/lib/korvane");
        for (const std::string* block : {&texts.openCommand, &texts.recordingSnippet,
                                         &texts.importCommand, &texts.searchKeyBindingSnippet}) {
            EXPECT_TRUE(block->ends_with("\n")) << *block;
        }
        const auto file = directory / "appended";
        std::ofstream(file) << texts.recordingSnippet << texts.searchKeyBindingSnippet;
        auto command = shellWithoutStartupFiles(shell);
        command.push_back("-n");
        command.push_back(file.string());
        const auto result = runProcess(command);
        EXPECT_EQ(result.status, 0) << korvane::shellName(shell) << "\n" << result.standardError;
    }
}

// The instruction's command, run in the user's shell on an account that has no start-up file
// and, for fish, no folder for it either, creates the file the next step opens.
TEST(ConfigureShellTexts, TheCreateCommandMakesTheStartUpFileOnAFreshAccount) {
    // The command is cut from the instruction text between the marker and the closing `` `** ``.
    // It is run with HOME set to an empty temporary folder.
    for (const Shell shell : allShells) {
        TemporaryDirectory home;
        const auto texts = korvane::configureShellTexts(shell, "/usr/lib/korvane");
        const std::string marker = "create it with the command **`";
        const auto start = texts.openInstruction.find(marker);
        ASSERT_NE(start, std::string::npos) << texts.openInstruction;
        const auto begin = start + marker.size();
        const std::string created =
            texts.openInstruction.substr(begin, texts.openInstruction.find("`**", begin) - begin);
        auto command = shellWithoutStartupFiles(shell);
        command.push_back("-c");
        command.push_back(created);
        const auto result = runProcess(command, {.environment = {{"HOME", home.path().string()}}});
        EXPECT_EQ(result.status, 0) << created << "\n" << result.standardError;
        const std::string file = korvane::configFile(shell);
        // `substr(2)` drops the leading `~/`, so the file is looked up under the temporary home.
        EXPECT_TRUE(std::filesystem::is_regular_file(home.path() / file.substr(2))) << created;
    }
}
