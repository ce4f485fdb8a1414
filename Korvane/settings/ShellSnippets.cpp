/*
 * Keeps each shell's recording snippet, history import command and search key binding as raw
 * script texts, and fills in the tool's folder and path where the texts carry marks for them.
 * recordingSnippet and importCommand go through insertingTool, which calls checkToolDirectory
 * before building anything, so a folder with a line break or colon throws ToolDirectoryError. The
 * key-binding snippets call kovo by name and come back unchanged. configFile gives the start-up
 * file that openConfigFileCommand and createConfigFileCommand build on, and every per-shell switch
 * leaves zsh to the statement after it.
 */
#include "Korvane/settings/ShellSnippets.h"

#include <string_view>

#include "Korvane/settings/ShellWord.h"
#include "KorvaneKit/support/Localized.h"

namespace korvane {
namespace {

// Where the texts below take the tool's folder and the tool's path, each as one quoted word.
constexpr std::string_view toolDirectoryMark = "@TOOL_DIRECTORY@";
// The marks are replaced by words already quoted for the shell, so the scripts write them bare; in
// bash, PATH="${PATH}:"@TOOL_DIRECTORY@ joins the quoted prefix and the quoted folder into one
// word.
constexpr std::string_view toolMark = "@TOOL@";

// The interactive and __kovo_loaded tests make a second sourcing of the file a no-op. preexec
// keeps the typed line, its start from EPOCHREALTIME and the folder, and counts it; precmd reads
// $? before anything else, adds the start and a duration when both times exist, and hands the line
// on standard input to a detached tool. The duration is cut at the decimal point: 1.2345 seconds
// times 1000 is 1234.5, recorded as 1234. precmd is put first in precmd_functions, ahead of hooks
// already there.
constexpr std::string_view zshRecording =
    R"KOVO(# Korvane records every command you run. Keep these lines at the end of the file.
if [[ -o interactive && -z "${__kovo_loaded:-}" ]]; then
    __kovo_loaded=1
    zmodload zsh/datetime 2>/dev/null
    path+=(@TOOL_DIRECTORY@)
    # One session per shell, also for tmux panes and nested shells that share TERM_SESSION_ID.
    export KOVO_SESSION="${TERM_SESSION_ID:+${TERM_SESSION_ID}-}$$-${EPOCHSECONDS:-$RANDOM}"
    __kovo_number=0
    __kovo_command=""

    __kovo_preexec() {
        # With hist_ignore_space, a command that starts with a space stays out of Korvane too.
        if [[ -o hist_ignore_space && "$1" == [[:space:]]* ]]; then
            __kovo_command=""
            return
        fi
        __kovo_command="$1"
        __kovo_start="${EPOCHREALTIME:-}"
        __kovo_pwd="$PWD"
        __kovo_number=$(( __kovo_number + 1 ))
    }

    __kovo_precmd() {
        local __kovo_exit=$?
        # The hook hands on the command's status for the prompt and the user's own hooks; under
        # err_exit or err_return that failing status must neither end the shell nor cut them short.
        setopt local_options no_err_exit no_err_return
        if [[ -n "$__kovo_command" ]]; then
            local -a __kovo_args=(record --shell zsh --session "$KOVO_SESSION" --number "$__kovo_number"
                --exit-code "$__kovo_exit" --pwd "$__kovo_pwd" --to-pwd "$PWD"
                --username "${LOGNAME:-${USER:-}}" --hostname "$HOST")
            if [[ -n "$__kovo_start" && -n "${EPOCHREALTIME:-}" ]]; then
                local __kovo_ms=$(( (EPOCHREALTIME - __kovo_start) * 1000 ))
                __kovo_args+=(--start "$__kovo_start" --duration-ms "${__kovo_ms%.*}")
            fi
            # The subshell starts the tool in the background, so that $! and the job table stay
            # the user's; the prompt waits only until it has.
            if [[ $EUID -eq 0 && -n "${SUDO_USER:-}" ]]; then
                # A root shell started with sudo records into the history of the user who ran sudo.
                ( { print -rn -- "$__kovo_command" | exec sudo --set-home --preserve-env=PWD,LOGNAME,USER,KOVO_SESSION,TERM_SESSION_ID --user "$SUDO_USER" @TOOL@ "${__kovo_args[@]}" } >/dev/null 2>&1 &! )
            else
                ( { print -rn -- "$__kovo_command" | exec @TOOL@ "${__kovo_args[@]}" } >/dev/null 2>&1 &! )
            fi
            __kovo_command=""
        fi
        return $__kovo_exit
    }

    autoload -Uz add-zsh-hook
    add-zsh-hook preexec __kovo_preexec
    # Every element, also under ksh_arrays (where a bare name is the first one only) and nounset.
    precmd_functions=(__kovo_precmd ${precmd_functions+"${precmd_functions[@]}"})
fi)KOVO";

// bash has no preexec hook, so a DEBUG trap calls __kovo_preexec before every simple command; it
// acts once per prompt line by comparing the prompt number \# with the one saved at the last
// prompt, and takes the whole line from `history 1` rather than from BASH_COMMAND. The import line
// is recognized by a small tokenizer and left out. PROMPT_COMMAND runs __kovo_precmd first; it
// measures microseconds from EPOCHREALTIME, where a difference of 250000 gives 250 ms, or whole
// seconds from SECONDS. A DEBUG trap set earlier is kept and run between wrappers that hand on $?
// and $_.
constexpr std::string_view bashRecording =
    R"KOVO(# Korvane records every command you run. Keep these lines at the end of the file.
if [[ $- == *i* && -z "${__kovo_loaded:-}" ]]; then
    __kovo_loaded=1
    PATH="${PATH}:"@TOOL_DIRECTORY@
    __kovo_started=$(date +%s)
    # One session per shell, also for tmux panes and nested shells that share TERM_SESSION_ID.
    export KOVO_SESSION="${TERM_SESSION_ID:+${TERM_SESSION_ID}-}$$-${__kovo_started}"
    __kovo_number=0
    __kovo_command=""
    __kovo_ready=""
    __kovo_primed=""
    __kovo_last=""
    __kovo_last_first=""
    __kovo_line_number=""

    # Whether a command line pipes this shell's own listing straight into the tool's import (the
    # shell setup's import line, however spaced, quoted or commented): bash lists the running
    # line, so that import stores it. Every other line is the hook's to store, whatever it names.
    __kovo_pipes_listing_to_import() {
        local __kovo_rest="$1" __kovo_token __kovo_kind __kovo_stages=0 __kovo_skip=""
        local __kovo_starts=1
        local -a __kovo_words=() __kovo_listing=()
        local __kovo_blank=$'^[ \t]+' __kovo_comment=$'^#[^\n]*'
        local __kovo_redirect='^(&>>?|[0-9]*(>>|>&|>\||<<<|<<|<&|<>|>|<))'
        local __kovo_operator=$'^(\\|&|\\|\\||&&|;;|[|;&()\n])'
        local __kovo_word=$'^([^][ \t\n|&;()<>\\\\"\']|\\\\.|\'[^\']*\'|"([^"\\\\]|\\\\.)*")+'
        while :; do
            __kovo_kind=operator
            __kovo_token=""
            if [[ -z "$__kovo_rest" ]]; then
                __kovo_token=end
            elif [[ "$__kovo_rest" =~ $__kovo_blank || "$__kovo_rest" =~ $__kovo_comment ]]; then
                __kovo_rest="${__kovo_rest:${#BASH_REMATCH}}"
                continue
            elif [[ "$__kovo_rest" =~ $__kovo_redirect ]]; then
                __kovo_kind=redirect
            elif [[ "$__kovo_rest" =~ $__kovo_operator ]]; then
                :
            elif [[ "$__kovo_rest" =~ $__kovo_word ]]; then
                __kovo_kind=word
            else
                # An unclosed quote.
                return 1
            fi
            if [[ -z "$__kovo_token" ]]; then
                __kovo_token="${BASH_REMATCH[0]}"
                __kovo_rest="${__kovo_rest:${#__kovo_token}}"
            fi
            case "$__kovo_kind" in
                redirect)
                    # Stands for the redirection and its target.
                    __kovo_words+=(">")
                    __kovo_skip=1 ;;
                word)
                    [[ -n "$__kovo_skip" ]] || __kovo_words+=("${__kovo_token//[\\\'\"]/}")
                    __kovo_skip="" ;;
                *)
                    if [[ "$__kovo_token" == '|' ]]; then
                        __kovo_stages=$(( __kovo_stages + 1 ))
                        __kovo_listing=(${__kovo_words[@]+"${__kovo_words[@]}"})
                    else
                        if [[ -n "$__kovo_starts" && $__kovo_stages -eq 1 ]] &&
                            __kovo_lists_history ${__kovo_listing[@]+"${__kovo_listing[@]}"} &&
                            __kovo_runs_import ${__kovo_words[@]+"${__kovo_words[@]}"}; then
                            return 0
                        fi
                        # Only a pipeline that runs whenever the line does: not after && or ||.
                        __kovo_starts=""
                        [[ "$__kovo_token" == [\;\&$'\n'] ]] && __kovo_starts=1
                        __kovo_stages=0
                    fi
                    [[ "$__kovo_token" == end ]] && return 1
                    __kovo_words=() ;;
            esac
        done
    }
    # Whether the words are those of a command that lists the shell's history, such as
    # HISTTIMEFORMAT="%s " \history 1000000.
    __kovo_lists_history() {
        while [[ "${1:-}" =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; do shift; done
        [[ "${1:-}" == builtin || "${1:-}" == command ]] && shift
        [[ "${1:-}" == history && ( $# -eq 1 || ( $# -eq 2 && "$2" =~ ^[0-9]+$ ) ) ]]
    }
    # Whether the words are those of the tool's import.
    __kovo_runs_import() {
        while [[ "${1:-}" =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; do shift; done
        [[ "${1:-}" == kovo || "${1:-}" == */kovo ]] || return 1
        shift
        # Its output may go anywhere; the first word that is no option names the subcommand.
        while [[ "${1:-}" == ">" || "${1:-}" == -* ]]; do shift; done
        [[ "${1:-}" == import ]]
    }

    # Runs before every simple command (the DEBUG trap); records the first one of each command line.
    # Always returns 0: with extdebug, a DEBUG trap that fails keeps the command from running.
    __kovo_preexec() {
        [[ -n "${COMP_LINE:-}" || -z "$__kovo_ready" ]] && return
        # The shell's command number (\#) advances only for a line read at the prompt; the prompt's
        # own commands (PROMPT_COMMAND) and key bindings (bind -x) run under the number of the last one.
        local __kovo_line='\#'
        [[ "${__kovo_line@P}" == "$__kovo_line_number" ]] && return
        __kovo_ready=""
        __kovo_line=$(HISTTIMEFORMAT= builtin history 1)
        if [[ "$__kovo_line" == "$__kovo_last" ]]; then
            # Not added to history. Only a repeat that ignoredups kept out runs the line recorded last
            # again, and it starts with the same simple command; anything else was hidden (ignorespace,
            # HISTIGNORE) and stays out of Korvane too.
            case ":${HISTCONTROL:-}:" in
                *:ignoredups:* | *:ignoreboth:* | *:erasedups:*) ;;
                *) return 0 ;;
            esac
            [[ "$BASH_COMMAND" == "$__kovo_last_first" ]] || return 0
        fi
        __kovo_last="$__kovo_line"
        __kovo_last_first="$BASH_COMMAND"
        # "  123  command": drop the number.
        __kovo_line="${__kovo_line#"${__kovo_line%%[![:space:]]*}"}"
        __kovo_line="${__kovo_line#"${__kovo_line%%[![:digit:]]*}"}"
        __kovo_line="${__kovo_line#\*}"
        __kovo_command="${__kovo_line#"${__kovo_line%%[![:space:]]*}"}"
        # Only a line with a pipe can be such an import (its words may be escaped: h\istory).
        if [[ "$__kovo_command" == *'|'* ]] && __kovo_pipes_listing_to_import "$__kovo_command"; then
            __kovo_command=""
            return 0
        fi
        __kovo_pwd="$PWD"
        __kovo_number=$(( __kovo_number + 1 ))
        if [[ -n "${EPOCHREALTIME:-}" ]]; then
            __kovo_start="${EPOCHREALTIME/,/.}"
            __kovo_start_us="${EPOCHREALTIME/[.,]/}"
        else
            __kovo_start=$(( __kovo_started + SECONDS ))
            __kovo_start_s=$SECONDS
        fi
    }

    __kovo_precmd() {
        local __kovo_exit=$?
        if [[ -n "$__kovo_command" ]]; then
            local __kovo_ms
            if [[ -n "${EPOCHREALTIME:-}" ]]; then
                __kovo_ms=$(( (${EPOCHREALTIME/[.,]/} - __kovo_start_us) / 1000 ))
            else
                __kovo_ms=$(( (SECONDS - __kovo_start_s) * 1000 ))
            fi
            local __kovo_bin=@TOOL@
            # The subshell keeps $! and the job table as they were; the prompt waits until it has
            # started the tool, and a here-string (kovo drops the line feed it adds) spares a
            # second process.
            if [[ $EUID -eq 0 && -n "${SUDO_USER:-}" ]]; then
                # A root shell started with sudo records into the history of the user who ran sudo.
                ( sudo --set-home --preserve-env=PWD,LOGNAME,USER,KOVO_SESSION,TERM_SESSION_ID --user "$SUDO_USER" "$__kovo_bin" record --shell bash --session "$KOVO_SESSION" --number "$__kovo_number" --start "$__kovo_start" --duration-ms "$__kovo_ms" --exit-code "$__kovo_exit" --pwd "$__kovo_pwd" --to-pwd "$PWD" --username "${LOGNAME:-${USER:-}}" --hostname "$HOSTNAME" <<<"$__kovo_command" >/dev/null 2>&1 & )
            else
                ( "$__kovo_bin" record --shell bash --session "$KOVO_SESSION" --number "$__kovo_number" --start "$__kovo_start" --duration-ms "$__kovo_ms" --exit-code "$__kovo_exit" --pwd "$__kovo_pwd" --to-pwd "$PWD" --username "${LOGNAME:-${USER:-}}" --hostname "$HOSTNAME" <<<"$__kovo_command" >/dev/null 2>&1 & )
            fi
            __kovo_command=""
        fi
        if [[ -z "$__kovo_primed" ]]; then
            # bash reads the history file after the start-up files: its newest entry is known only now.
            __kovo_primed=1
            __kovo_last=$(HISTTIMEFORMAT= builtin history 1)
        fi
        local __kovo_line='\#'
        __kovo_line_number="${__kovo_line@P}"
        __kovo_ready=1
        return $__kovo_exit
    }

    # Before a DEBUG trap that was there before: keeps $_ for the end and hands on $? and $_ as
    # they were, for that trap to see.
    __kovo_keep() {
        __kovo_underscore="$2"
        return "$1"
    }

    # After a DEBUG trap that was there before: records as alone, then hands back that trap's
    # status, which with extdebug decides whether the command runs.
    __kovo_preexec_after() {
        __kovo_preexec
        return "$1"
    }

    # "&& :" hands the command's status on to the prompt and the user's prompt commands, and
    # under errexit ends no shell: a status that fails only a list's first part ends none.
    PROMPT_COMMAND="__kovo_precmd && :${PROMPT_COMMAND:+; $PROMPT_COMMAND}"
    # bash holds one DEBUG trap: one that a tool set earlier stays, runs first and unchanged, and
    # its status stays the trap's ("&& :": under errexit, a non-zero one ends no shell that it
    # did not end before).
    __kovo_previous_trap=$(trap -p DEBUG)
    if [[ -n "$__kovo_previous_trap" ]]; then
        # "trap -- 'command' DEBUG", quoted by bash for reuse as shell input.
        eval "__kovo_previous_trap_words=(${__kovo_previous_trap})"
        __kovo_previous_trap="${__kovo_previous_trap_words[2]}"
    fi
    # $_ is the last argument of the last command a trap ran: each trap ends with a command whose
    # last argument is the user's $_, which the next command line may use (cd "$_").
    if [[ -n "$__kovo_previous_trap" ]]; then
        trap '__kovo_keep "$?" "$_"'$'\n'"${__kovo_previous_trap}"$'\n''__kovo_preexec_after "$?" "$__kovo_underscore" && : "$__kovo_underscore"' DEBUG
    else
        trap '__kovo_preexec "$_" && : "$_"' DEBUG
    fi
fi)KOVO";

// Session ids combine TERM_SESSION_ID when set, the shell's pid and its start second. fish_preexec
// only keeps the folder; fish_postexec gets the line as its first argument, reads the status
// first, skips blank lines and lines starting with a space, returns quietly when the tool is not
// executable, and takes the duration from CMD_DURATION, already in milliseconds. The line is piped
// with printf '%s', so no line feed is added.
constexpr std::string_view fishRecording =
    R"KOVO(# Korvane records every command you run. Keep these lines at the end of the file.
if status is-interactive; and not set -q __kovo_loaded
    set -g __kovo_loaded 1
    fish_add_path --global --append @TOOL_DIRECTORY@
    # One session per shell, also for tmux panes and nested shells that share TERM_SESSION_ID.
    if set -q TERM_SESSION_ID
        set -gx KOVO_SESSION "$TERM_SESSION_ID-$fish_pid-"(date +%s)
    else
        set -gx KOVO_SESSION "$fish_pid-"(date +%s)
    end
    set -g __kovo_number 0
    set -g __kovo_uid (id -u)

    function __kovo_preexec --on-event fish_preexec
        set -g __kovo_pwd "$PWD"
    end

    function __kovo_postexec --on-event fish_postexec
        set -l __kovo_exit $status
        set -l __kovo_command $argv[1]
        # Blank lines are not commands; fish keeps a command that starts with a space out of
        # history, and so does Korvane.
        if not string match -qr '\S' -- "$__kovo_command"; or string match -q -- ' *' "$__kovo_command"
            return
        end
        # fish reports a missing program after every command; one that is gone stays quiet.
        test -x @TOOL@; or return
        set -g __kovo_number (math $__kovo_number + 1)
        set -l __kovo_args record --shell fish --session "$KOVO_SESSION" --number $__kovo_number --duration-ms $CMD_DURATION --exit-code $__kovo_exit --pwd "$__kovo_pwd" --to-pwd "$PWD" --username "$USER" --hostname "$hostname"
        # fish has no subshell: setsid starts the tool in the background and ends at once, so that
        # $last_pid and the job table stay the user's.
        if test "$__kovo_uid" = 0; and set -q SUDO_USER
            # A root shell started with sudo records into the history of the user who ran sudo.
            printf '%s' "$__kovo_command" | command setsid --fork sudo --set-home --preserve-env=PWD,LOGNAME,USER,KOVO_SESSION,TERM_SESSION_ID --user "$SUDO_USER" @TOOL@ $__kovo_args >/dev/null 2>&1
        else
            printf '%s' "$__kovo_command" | command setsid --fork @TOOL@ $__kovo_args >/dev/null 2>&1
        end
    end
end)KOVO";

// zsh's listing shows a line break as `\n`, like a typed backslash and n; `$history` follows it
// with every command exactly, each number and command ended by a NUL.
constexpr std::string_view zshImport =
    R"KOVO({ \history -D -t "%s" -1000000; \print -rN -- "${(@kv)history}" } | @TOOL@ import --shell zsh)KOVO";
// HISTTIMEFORMAT="%s " puts each entry's time in epoch seconds before its text, and the count asks
// for up to a million entries. The backslash keeps an alias named history from replacing the
// builtin. This exact shape, with the quoted tool path whose quotes the tokenizer strips, is what
// the bash snippet's __kovo_lists_history and __kovo_runs_import accept, so running it is not
// recorded.
constexpr std::string_view bashImport =
    R"KOVO(HISTTIMEFORMAT="%s " \history 1000000 | @TOOL@ import --shell bash)KOVO";
// --null ends every entry with a NUL, so a command spanning several lines stays one entry, and
// --show-time="%s " prefixes each with its epoch second.
constexpr std::string_view fishImport =
    R"KOVO(\history --null --show-time="%s " -1000000 | @TOOL@ import --shell fish)KOVO";

// Calls kovo by name, so it depends on the tool's folder being on the search path, which the
// recording snippet adds. BUFFER is the line being edited; it is passed after -- so a line
// starting with a dash is not read as an option, and the tool's output is discarded.
constexpr std::string_view zshSearchKeyBinding =
    R"KOVO(# Press Ctrl-G to open Korvane searching the current directory.
__kovo_search_ui() {
    kovo search-ui --current-pwd -- "${BUFFER}" >/dev/null 2>&1
}
zle -N __kovo_search_ui
bindkey '^G' __kovo_search_ui)KOVO";

// bind -x runs the function with READLINE_LINE holding the line being edited.
constexpr std::string_view bashSearchKeyBinding =
    R"KOVO(# Press Ctrl-G to open Korvane searching the current directory.
__kovo_search_ui() {
    kovo search-ui --current-pwd -- "${READLINE_LINE}" >/dev/null 2>&1
}
bind -x '"\C-g": __kovo_search_ui')KOVO";

// commandline prints the buffer, one line per line; string collect joins them back into a single
// argument.
constexpr std::string_view fishSearchKeyBinding =
    R"KOVO(# Press Ctrl-G to open Korvane searching the current directory.
function __kovo_search_ui
    kovo search-ui --current-pwd -- (commandline | string collect) >/dev/null 2>&1
end
bind \cg __kovo_search_ui)KOVO";

// The next search starts after the inserted value, so a value that contains the mark, such as a
// folder "/a%@b", stays literal instead of being replaced again.
std::string replacingAll(std::string text, std::string_view mark, const std::string& value) {
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

std::string toolPath(const std::string& toolDirectory) {
    // Avoids a doubled slash: "/" gives "/kovo" and "/opt/bin" gives "/opt/bin/kovo".
    return toolDirectory.ends_with('/') ? toolDirectory + "kovo" : toolDirectory + "/kovo";
}

// `text` with the tool's folder and path inserted as quoted words of `shell`. One pass, so that
// a folder whose name looks like a mark stays as it is.
std::string insertingTool(Shell shell, std::string_view text, const std::string& toolDirectory) {
    // Throws ToolDirectoryError before any quoting is done or any text built.
    checkToolDirectory(toolDirectory);
    // Each word is quoted once and reused for every occurrence of its mark; the zsh recording
    // text, for one, receives the quoted tool path at both of its @TOOL@ marks.
    const std::string quotedDirectory = quotedShellWord(shell, toolDirectory);
    const std::string quotedTool = quotedShellWord(shell, toolPath(toolDirectory));
    std::string result;
    // Copies one character at a time unless a mark starts at the current position; what is
    // inserted goes only to `result`, which the loop never searches.
    while (!text.empty()) {
        if (text.starts_with(toolDirectoryMark)) {
            result += quotedDirectory;
            text.remove_prefix(toolDirectoryMark.size());
        } else if (text.starts_with(toolMark)) {
            result += quotedTool;
            text.remove_prefix(toolMark.size());
        } else {
            result += text.front();
            text.remove_prefix(1);
        }
    }
    return result;
}

}  // namespace

void checkToolDirectory(const std::string& toolDirectory) {
    // A folder with neither a line break nor a colon, an empty one included, passes without
    // effect.
    if (toolDirectory.find_first_of("\n:") == std::string::npos) {
        return;
    }
    const std::string text = localized(
        "Korvane cannot connect your shell from this location. The folder of its command-line "
        "tool, %@, contains a line break or a colon, and a shell's search path cannot hold such "
        "a folder. Install Korvane in a folder whose path has neither, then open this page again.",
        "Shown on the shell-setup page instead of the snippets; %@ is the folder");
    // Uses replacingAll because this message marks the folder with %@ rather than a numbered
    // placeholder; the folder is inserted as it is, unquoted.
    throw ToolDirectoryError(replacingAll(text, "%@", toolDirectory));
}

// The paths start with ~, which the shell expands when they are used in a command; nothing here
// expands it.
std::string configFile(Shell shell) {
    switch (shell) {
        case Shell::bash:
            return "~/.bashrc";
        case Shell::fish:
            return "~/.config/fish/config.fish";
        case Shell::zsh:
            break;
    }
    return "~/.zshrc";
}

std::string openConfigFileCommand(Shell shell) {
    // The path is left unquoted so that the shell running the command expands ~.
    return "xdg-open " + configFile(shell);
}

std::string createConfigFileCommand(Shell shell) {
    // fish's config folder may not exist yet; mkdir -p creates it, and && runs touch only once
    // that has worked.
    if (shell == Shell::fish) {
        return "mkdir -p ~/.config/fish && touch " + configFile(shell);
    }
    return "touch " + configFile(shell);
}

// bash and fish have their own texts; zsh and any value outside the enum get the zsh text.
std::string recordingSnippet(Shell shell, const std::string& toolDirectory) {
    switch (shell) {
        case Shell::bash:
            return insertingTool(shell, bashRecording, toolDirectory);
        case Shell::fish:
            return insertingTool(shell, fishRecording, toolDirectory);
        case Shell::zsh:
            break;
    }
    return insertingTool(shell, zshRecording, toolDirectory);
}

// Picks the import text the same way as recordingSnippet, so it throws on the same folders.
std::string importCommand(Shell shell, const std::string& toolDirectory) {
    switch (shell) {
        case Shell::bash:
            return insertingTool(shell, bashImport, toolDirectory);
        case Shell::fish:
            return insertingTool(shell, fishImport, toolDirectory);
        case Shell::zsh:
            break;
    }
    return insertingTool(shell, zshImport, toolDirectory);
}

// Needs no folder and performs no check, so it never throws; the returned text is the raw snippet
// without a trailing line break.
std::string searchKeyBindingSnippet(Shell shell) {
    switch (shell) {
        case Shell::bash:
            return std::string(bashSearchKeyBinding);
        case Shell::fish:
            return std::string(fishSearchKeyBinding);
        case Shell::zsh:
            break;
    }
    return std::string(zshSearchKeyBinding);
}

}  // namespace korvane
