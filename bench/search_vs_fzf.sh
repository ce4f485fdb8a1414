#!/usr/bin/env bash
# `kovo search` as a whole process beside `fzf --filter` over the same history as plain text,
# which is what a user would otherwise run. Both print at most 100 lines.
#
#   KORVANE_BENCH_DB=<fixture db.sqlite> KORVANE_BENCH_BIN=<Release bin/> \
#     KORVANE_BENCH_WORK=<scratch folder> bench/search_vs_fzf.sh
#
# Needs hyperfine, jq and fzf. The history file holds every non-empty command, newest first,
# one per line (a command with line feeds spans several). fzf matches fuzzily and ranks by
# score, kovo matches words through the full-text index and orders by time, so the figures
# compare the wait a user sees, not the same work.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

db="${KORVANE_BENCH_DB:?KORVANE_BENCH_DB is not set}"
bin="${KORVANE_BENCH_BIN:?KORVANE_BENCH_BIN is not set}"
work="${KORVANE_BENCH_WORK:?KORVANE_BENCH_WORK is not set}"
runs="$(bench_runs 50 50)"

missing="$(bench_missing_tool hyperfine jq fzf sqlite3)"
if [[ -n "$missing" ]]; then
    echo "search_vs_fzf: $missing is not installed, skipped"
    exit 0
fi

# kovo finds the database in its container: a container around the fixture copy.
bench_container "$db" "$work/search-container"
history="$work/history.txt"
sqlite3 "$db" "SELECT cmd FROM history WHERE cmd != '' ORDER BY id DESC" >"$history"
export KOVO="$bin/kovo" HISTORY_FILE="$history"

echo "kovo search OPTIONS WORDS vs fzf --filter WORDS | head -n LIMIT ($runs runs each, median ms)"
printf '  %-34s %10s %10s\n' "options words" "kovo" "fzf"
# Each case: the limit, then kovo's other options (PWD is /home/annika, the fixture user's home
# folder, where --current-pwd filters to the rows below it), then the words.
cases=(
    "100||git"
    "10||git"
    "100||huggingface"
    "100||ann*"
    "10||ann*"
    "100||annik*"
    "100||an*"
    "100||a* OR b* OR c*"
    "100|--current-pwd|git"
    "100|--current-pwd|ann*"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r limit options words <<<"$entry"
    # fzf has no prefix or OR syntax: it gets the letters.
    fuzzy="${words//\*/}"
    fuzzy="${fuzzy// OR / | }"
    export WORDS="$words" FUZZY="$fuzzy" LIMIT="$limit" OPTIONS="$options"
    hyperfine --shell=bash --style none --warmup 3 --runs "$runs" \
        --export-json "$work/kovo.json" 'PWD=/home/annika "$KOVO" search $OPTIONS -l "$LIMIT" "$WORDS" >/dev/null' \
        >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
    hyperfine --shell=bash --style none --warmup 3 --runs "$runs" \
        --export-json "$work/fzf.json" 'fzf --filter "$FUZZY" <"$HISTORY_FILE" | head -n "$LIMIT" >/dev/null' \
        >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
    printf '  %-34s %10s %10s\n' "-l $limit $options $words" "$(bench_hyperfine_median "$work/kovo.json")" "$(bench_hyperfine_median "$work/fzf.json")"
done
echo "  (whole processes, start and exit included; hyperfine's warnings about short or noisy"
echo "   runs are left out)"
