#!/usr/bin/env bash
# The time the recording hook adds to each prompt of zsh, bash and fish.
#
#   bench/shell_prompt_overhead.sh [program folder]
#
# scripts/bench runs it with KORVANE_BENCH_BIN set to the Release programs; by hand, name the
# folder (for example build/bench/bin). It needs kovo and print_shell_snippet there (built with
# KORVANE_BUILD_BENCH=ON), and tmux, zsh, bash and fish.
#
# Each run starts an interactive shell under tmux with a fresh home and container, types
# KORVANE_BENCH_SHELL_COMMANDS (default 50) `true` commands ahead in one go and times them
# until the last one has run, so every command pays for one prompt. Three start-up files:
#   plain     only a prompt, no hook
#   hook      the recording snippet with a tool that exits at once: the hook's own cost
#   hook+kovo the recording snippet with the real kovo, which runs in the background and
#             competes for the processors while the commands arrive back to back
# Figures are per command over KORVANE_BENCH_SHELL_RUNS runs (default 5); each overhead is the
# difference to plain within the same run (median and range). Forks dominate the hook's cost,
# so machines with slow process creation show larger figures.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

bin="${1:-${KORVANE_BENCH_BIN:-}}"
if [[ -z "$bin" ]]; then
    echo "usage: bench/shell_prompt_overhead.sh <program folder> (or set KORVANE_BENCH_BIN)" >&2
    exit 64
fi
bin="$(cd "$bin" && pwd)"
commands="${KORVANE_BENCH_SHELL_COMMANDS:-50}"
runs="${KORVANE_BENCH_SHELL_RUNS:-5}"

bench_require_programs shell_prompt_overhead "$bin/kovo" "$bin/print_shell_snippet"
missing="$(bench_missing_tool tmux zsh bash fish)"
if [[ -n "$missing" ]]; then
    echo "shell_prompt_overhead: $missing is not installed" >&2
    exit 1
fi

work="$(mktemp -d "${KORVANE_BENCH_WORK:-${TMPDIR:-/tmp}}/shell-prompt.XXXXXX")"
# Shells and background tools may still write into their homes for a moment after the end.
trap 'sleep 0.5; rm -rf "$work" 2>/dev/null || true' EXIT
mkdir -p "$work/stub"
printf '#!/bin/sh\nexit 0\n' >"$work/stub/kovo"
chmod +x "$work/stub/kovo"

now_ns() { date +%s%N; }

# The start-up file: a prompt ending in "kv", and for the hooked variants the snippet.
startup_file() {
    local shell="$1" variant="$2" tool_directory
    case "$shell" in
        zsh) printf '%s\n' "PROMPT='kv%# '" ;;
        bash) printf '%s\n' "PS1='kv\\\$ '" ;;
        fish) printf '%s\n' "set -g fish_greeting ''" "function fish_prompt; printf 'kv> '; end" ;;
    esac
    case "$variant" in
        plain) return ;;
        hook) tool_directory="$work/stub" ;;
        hook+kovo) tool_directory="$bin" ;;
    esac
    "$bin/print_shell_snippet" "$shell" "$tool_directory"
}

# Prints the milliseconds that `commands` commands took in one fresh shell.
run_once() {
    local shell="$1" variant="$2" run="$work/run.$RANDOM$RANDOM"
    local home="$run/home" rc
    mkdir -p "$home/.config/fish" "$run/container"
    case "$shell" in
        zsh) rc="$home/.zshrc" ;;
        bash) rc="$home/.bashrc" ;;
        fish) rc="$home/.config/fish/config.fish" ;;
    esac
    startup_file "$shell" "$variant" >"$rc"

    local tmux_command=(tmux -u -S "$run/tmux" -f /dev/null)
    env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 TERM=xterm-256color \
        LOGNAME="$(id -un)" USER="$(id -un)" KORVANE_CONTAINER="$run/container" \
        "${tmux_command[@]}" new-session -d -x 200 -y 50 -c "$home" -- "$shell" -i
    local waited=0
    until "${tmux_command[@]}" capture-pane -p | grep -q kv; do
        sleep 0.02
        if (( ++waited > 500 )); then
            echo "shell_prompt_overhead: $shell did not show its prompt" >&2
            "${tmux_command[@]}" kill-server
            exit 1
        fi
    done

    local typed="" i
    for ((i = 0; i < commands; i++)); do typed+=$'true\r'; done
    typed+="touch '$run/done'"$'\r'
    local start end
    start=$(now_ns)
    "${tmux_command[@]}" send-keys -l -- "$typed"
    waited=0
    until [[ -e "$run/done" ]]; do
        sleep 0.002
        if (( ++waited > 30000 )); then
            echo "shell_prompt_overhead: $shell did not finish the commands" >&2
            "${tmux_command[@]}" kill-server
            exit 1
        fi
    done
    end=$(now_ns)
    "${tmux_command[@]}" kill-server
    echo $(( (end - start) / 1000 ))
}

# Reads "plain hook kovo" microsecond totals, one run a line; prints the shell's line: the
# median plain time per command, and for each hooked variant the median and the range of its
# per-run difference to plain.
summarize() {
    awk -v s="$1" -v n="$commands" '
        function median(a, count,   i, j, t) {
            for (i = 2; i <= count; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
            return (count % 2) ? a[(count + 1) / 2] : (a[count / 2] + a[count / 2 + 1]) / 2
        }
        function range(a, count,   i, lo, hi) {
            lo = hi = a[1]
            for (i = 2; i <= count; i++) { if (a[i] < lo) lo = a[i]; if (a[i] > hi) hi = a[i] }
            return sprintf("%.3f..%.3f", lo, hi)
        }
        { p[NR] = $1 / n / 1000; h[NR] = ($2 - $1) / n / 1000; k[NR] = ($3 - $1) / n / 1000 }
        END {
            hr = range(h, NR); kr = range(k, NR)
            printf "%-6s %10.3f %10.3f %-16s %10.3f %-16s %s\n", s, median(p, NR), median(h, NR), "(" hr ")", median(k, NR), "(" kr ")", median(h, NR) <= 5 ? "met" : "missed"
        }'
}

echo "shell prompt overhead: $commands commands typed ahead per run, $runs runs, ms per command"
echo "(overheads: median and range of the per-run difference to the plain shell)"
echo "Target: the hook alone adds at most 5 ms to each prompt (the hook column)."
printf '%-6s %10s %10s %-16s %10s %-16s %s\n' shell plain hook "(range)" hook+kovo "(range)" "hook target"
for shell in zsh bash fish; do
    for ((r = 0; r < runs; r++)); do
        # Side by side within each run, so that a noisy moment hits every variant alike.
        echo "$(run_once "$shell" plain) $(run_once "$shell" hook) $(run_once "$shell" hook+kovo)"
    done | summarize "$shell"
done

# The hooks' cost is mostly process starts: the time of one here, to read the hook column by.
starts=500
start="$(now_ns)"
for ((i = 0; i < starts; i++)); do /bin/true; done
end="$(now_ns)"
awk -v ns="$((end - start))" -v n="$starts" \
    'BEGIN { printf "one process start (fork and exec of /bin/true from bash): %.3f ms\n", ns / n / 1e6 }'
