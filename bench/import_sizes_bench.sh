#!/usr/bin/env bash
# `kovo import` of bash listings of 1,000, 3,000, 10,000 and 30,000 short entries, each into an
# empty database: the time per entry, which must not depend on the listing's size. Small
# imports once took several times longer per entry than large ones, as the memory of every
# row's work went back to the system and was asked for again.
#
#   bench/import_sizes_bench.sh
#
# scripts/bench runs it with KORVANE_BENCH_BIN (kovo) and KORVANE_BENCH_WORK (scratch) set.
# Each size is imported KORVANE_BENCH_IMPORT_SIZE_RUNS times (default 5), the sizes taking
# turns, and the median is shown.
# Target: the slowest size's net time per entry (beyond a run of one entry) within 1.5x of the
# fastest's.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

bin="${KORVANE_BENCH_BIN:?set KORVANE_BENCH_BIN}"
work="${KORVANE_BENCH_WORK:?set KORVANE_BENCH_WORK}"
runs="${KORVANE_BENCH_IMPORT_SIZE_RUNS:-5}"
sizes=(1000 3000 10000 30000)
# A listing of one entry: what every run costs whatever its size (process start, opening the
# database, the final index optimization and log truncation with their syncs to disk).
fixed=1

bench_require_programs import_sizes_bench "$bin/kovo"
if ! "$bin/kovo" import --help >/dev/null 2>&1; then
    echo "import_sizes_bench: kovo import is not built yet, skipped"
    exit 0
fi

# An empty database of the current schema: the import of a listing without entries makes it.
mkdir -p "$work/template"
printf '\n' | KORVANE_CONTAINER="$work/template" "$bin/kovo" import --shell bash 2>/dev/null
template="$work/template/Korvane/db.sqlite"

# The same few short commands over and over, a second apart, numbered as bash numbers them.
for size in "$fixed" "${sizes[@]}"; do
    awk -v n="$size" 'BEGIN {
        split("git status|ls -la|cd ..|make|git diff|vim README.md|cargo test|docker ps", c, "|")
        for (i = 1; i <= n; ++i) printf "%5d  %d %s\n", i, 1700000000 + i, c[(i - 1) % 8 + 1]
    }' >"$work/listing-$size.txt"
    : >"$work/times-$size"
done

container="$work/container"
for run in $(seq "$runs"); do
    for size in "$fixed" "${sizes[@]}"; do
        bench_fresh_database "$template" "$container/Korvane/db.sqlite"
        start=$(date +%s.%N)
        KORVANE_CONTAINER="$container" "$bin/kovo" import --shell bash \
            <"$work/listing-$size.txt" 2>"$work/import.err"
        end=$(date +%s.%N)
        stored=$(sqlite3 "$container/Korvane/db.sqlite" "SELECT count(*) FROM history")
        if [[ "$stored" != "$size" ]]; then
            echo "import_sizes_bench: $size entries gave $stored rows: $(cat "$work/import.err")" >&2
        fi
        echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }' >>"$work/times-$size"
    done
done

median() {
    sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

fixed_seconds=$(median "$work/times-$fixed")
echo "kovo import of short bash entries into an empty database (median of $runs runs, whole process)"
awk -v s="$fixed_seconds" 'BEGIN { printf "  a run of one entry: %.3f s, taken off each size below\n", s }'
printf '  %-10s %10s %14s %18s\n' "entries" "seconds" "us per entry" "net us per entry"
summary="$work/per-entry"
: >"$summary"
for size in "${sizes[@]}"; do
    seconds=$(median "$work/times-$size")
    awk -v n="$size" -v s="$seconds" -v f="$fixed_seconds" 'BEGIN {
        printf "  %-10d %10.3f %14.1f %18.1f\n", n, s, s / n * 1e6, (s - f) / (n - 1) * 1e6 }'
    awk -v n="$size" -v s="$seconds" -v f="$fixed_seconds" \
        'BEGIN { printf "%.3f\n", (s - f) / (n - 1) * 1e6 }' >>"$summary"
done
sort -n "$summary" | awk 'NR == 1 { low = $1 } { high = $1 } END {
    ratio = high / low
    printf "  %-25s %9.2fx  (target 1.5x: %s)\n", "slowest / fastest net per entry", ratio,
        ratio <= 1.5 ? "met" : "missed" }'
echo "  (net: the time beyond a run of one entry, per further entry; the imports of 10,000 entries"
echo "   and more also commit and pause every 10,000 entries, as every import does)"
