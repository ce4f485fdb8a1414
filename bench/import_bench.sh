#!/usr/bin/env bash
# `kovo import` of the fixture's 1,000,000-line zsh listing (`history -D -t "%s"`), into an
# empty database and into a copy of the 1,000,000-row fixture database, beside its floor:
# bench/import_floor, which writes the same rows (already parsed) into the same schema through
# one prepared statement in transactions of the import's size, each commit followed by the
# import's pause (time in which both leave the write lock to the shells), with the same final
# upkeep.
#
#   bench/import_bench.sh
#
# scripts/bench runs it with KORVANE_BENCH_BIN (kovo, import_floor), KORVANE_BENCH_FIXTURE
# (zsh_listing.txt, db.sqlite) and KORVANE_BENCH_WORK (scratch) set. Each import takes minutes,
# so every program runs KORVANE_BENCH_IMPORT_RUNS times per situation (default 1), kovo and
# the floor taking turns; with several runs the median is shown.
# Then the peak memory of one import per listing form into an empty database, each listing
# piped in as the README's import lines pipe it: the zsh listing followed by its exact commands,
# and the same entries as bash (`HISTTIMEFORMAT="%s " history`) and fish (`history --null
# --show-time="%s "`) list them, commands of several lines as they are; and the zsh and bash
# listings of a history file without times, which show every entry at the second the shell read
# the file (fish always keeps times).
# Targets: kovo within 1.25x of the floor's time; peak memory under 2x the listing's size
# (each line says "missed" otherwise, and the script ends with status 1 when one is missed).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

bin="${KORVANE_BENCH_BIN:?set KORVANE_BENCH_BIN}"
fixture="${KORVANE_BENCH_FIXTURE:?set KORVANE_BENCH_FIXTURE}"
work="${KORVANE_BENCH_WORK:?set KORVANE_BENCH_WORK}"
runs="${KORVANE_BENCH_IMPORT_RUNS:-1}"
listing="$fixture/zsh_listing.txt"

bench_require_programs import_bench "$bin/kovo" "$bin/import_floor"
if ! "$bin/kovo" import --help >/dev/null 2>&1; then
    echo "import_bench: kovo import is not built yet, skipped"
    exit 0
fi

lines=$(wc -l <"$listing")
listing_bytes=$(stat -c %s "$listing")
listing_mb=$(awk -v b="$listing_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
missed=0

# An empty database of the current schema: the import of a listing without entries makes it.
template="$work/empty.sqlite"
mkdir -p "$work/template"
printf '\n' | KORVANE_CONTAINER="$work/template" "$bin/kovo" import --shell bash 2>/dev/null
cp "$work/template/Korvane/db.sqlite" "$template"

# place <empty|fixture> <database path>: a fresh database of the situation at that path.
place() {
    if [[ "$1" == empty ]]; then
        bench_fresh_database "$template" "$2"
    else
        bench_fresh_database "$fixture/db.sqlite" "$2"
    fi
}

# timed <output file> <command...>: appends "seconds peak-kB" of the command to the file.
timed() {
    local out="$1"
    shift
    /usr/bin/time -f '%e %M' -a -o "$out" "$@"
}

# The floor's input: the rows kovo stores, exported once in the sqlite3 shell's ascii mode.
container="$work/container"
rows="$work/rows.txt"
for situation in empty fixture; do
    : >"$work/kovo-$situation"
    : >"$work/floor-$situation"
done
# (This import into an empty database is also kovo's first timed run there.)
place empty "$container/Korvane/db.sqlite"
KORVANE_CONTAINER="$container" timed "$work/kovo-empty" \
    "$bin/kovo" import --shell zsh <"$listing" 2>"$work/import.err"
sqlite3 -ascii "$container/Korvane/db.sqlite" "SELECT id, histId, cmd, timestamp, pwd, \
sessionId, user, host, exitCode, toPwd, elapsed, shell FROM history ORDER BY rowid" >"$rows"
stored=$(sqlite3 "$container/Korvane/db.sqlite" "SELECT count(*) FROM history")
messages=$(wc -l <"$work/import.err")
checksum() {
    sqlite3 "$1" "SELECT id, histId, cmd, timestamp, elapsed, user, host, shell FROM history \
ORDER BY id" | md5sum
}
reference=$(checksum "$container/Korvane/db.sqlite")

for situation in empty fixture; do
    for run in $(seq "$runs"); do
        if [[ "$situation" != empty || "$run" != 1 ]]; then
            place "$situation" "$container/Korvane/db.sqlite"
            KORVANE_CONTAINER="$container" timed "$work/kovo-$situation" \
                "$bin/kovo" import --shell zsh <"$listing" 2>/dev/null
        fi
        place "$situation" "$work/floor.sqlite"
        timed "$work/floor-$situation" "$bin/import_floor" "$work/floor.sqlite" "$rows" \
            >"$work/floor.out"
    done
    if [[ "$situation" == empty && "$(checksum "$work/floor.sqlite")" != "$reference" ]]; then
        echo "import_bench: the floor stored other rows than kovo" >&2
    fi
done

median() {  # median of column $2 of file $1
    sort -n -k"$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

echo "kovo import of $lines zsh listing lines ($listing_mb MB): $stored rows stored, $messages lines reported"
printf '  %-34s %10s %10s %12s\n' "" "seconds" "rows/s" "peak RSS MB"
for situation in empty fixture; do
    if [[ "$situation" == empty ]]; then
        echo "  into an empty database"
    else
        echo "  into the 1,000,000-row fixture"
    fi
    for program in kovo floor; do
        seconds=$(median "$work/$program-$situation" 1)
        kb=$(median "$work/$program-$situation" 2)
        awk -v p="$program" -v s="$seconds" -v k="$kb" -v n="$stored" \
            'BEGIN { printf "    %-32s %10.1f %10.0f %12.1f\n", p, s, n / s, k / 1024 }'
    done
    awk -v k="$(median "$work/kovo-$situation" 1)" -v f="$(median "$work/floor-$situation" 1)" \
        -v r="$(median "$work/kovo-$situation" 2)" -v l="$listing_mb" 'BEGIN {
        ratio = k / f
        printf "    %-32s %9.2fx  (target 1.25x: %s; peak RSS %.1fx the listing, target under 2x: %s)\n",
            "kovo / floor, time", ratio, ratio <= 1.25 ? "met" : "missed", r / 1024 / l,
            r / 1024 < 2 * l ? "met" : "missed" }'
    if ! awk -v r="$(median "$work/kovo-$situation" 2)" -v b="$listing_bytes" \
        'BEGIN { exit !(r * 1024 < 2 * b) }'; then
        missed=1
    fi
done
read -r _ rows_per_commit pause_ms <"$work/floor.out"
echo "  (whole processes: reading, parsing, identifiers and redaction for kovo; both commit every"
echo "   $rows_per_commit rows and pause $pause_ms ms after each commit, and end with the full-text index"
echo "   optimization and the log truncation; $runs run(s) each)"

# The listings of the memory runs, from the zsh listing's fields (number, start, duration, then
# the command with each line break shown as "\n").
entries="$work/entries.tsv"
LC_ALL=C awk '{
    match($0, /^ *[0-9]+  [0-9]+  [0-9:]+  /)
    command = substr($0, RLENGTH + 1)
    gsub(/\\n/, "\n", command)
    printf "%d\t%d\t%s%c", $1, $2, command, 0
}' "$listing" >"$entries"
fields='BEGIN { RS = "\0"; FS = "\t" } { command = substr($0, length($1) + length($2) + 3) }'
{
    cat "$listing"
    LC_ALL=C awk "$fields"' { printf "%d%c%s%c", $1, 0, command, 0 }' "$entries"
} >"$work/listing-zsh"
LC_ALL=C awk "$fields"' { printf "%5d  %d %s\n", $1, $2, command }' "$entries" >"$work/listing-bash"
LC_ALL=C awk "$fields"' { printf "%d %s%c", $2, command, 0 }' "$entries" >"$work/listing-fish"
# Without times: every entry at the second the shell read its file, zsh's without a duration.
read_second=1797000000
LC_ALL=C awk -v t="$read_second" "$fields"' { printf "%5d  %d %s\n", $1, t, command }' \
    "$entries" >"$work/listing-bash-untimed"
{
    LC_ALL=C awk -v t="$read_second" '{
        match($0, /^ *[0-9]+  [0-9]+  [0-9:]+  /)
        printf "%5d  %d  0:00  %s\n", $1, t, substr($0, RLENGTH + 1)
    }' "$listing"
    LC_ALL=C awk "$fields"' { printf "%d%c%s%c", $1, 0, command, 0 }' "$entries"
} >"$work/listing-zsh-untimed"
rm -f "$entries"

echo "kovo import's peak memory, each listing piped in, into an empty database"
printf '  %-44s %12s %12s %8s\n' "" "listing MB" "peak RSS MB" "ratio"
for form in zsh bash fish zsh-untimed bash-untimed; do
    shell="${form%%-*}"
    name="$shell"
    [[ "$form" == *-untimed ]] && name="$shell without times"
    place empty "$container/Korvane/db.sqlite"
    : >"$work/peak-$form"
    cat "$work/listing-$form" | KORVANE_CONTAINER="$container" \
        /usr/bin/time -f '%e %M' -o "$work/peak-$form" "$bin/kovo" import --shell "$shell" \
        2>"$work/import-$form.err" || echo "import_bench: the $name import failed" >&2
    read -r _ kb <"$work/peak-$form"
    bytes=$(stat -c %s "$work/listing-$form")
    kept=$(sqlite3 "$container/Korvane/db.sqlite" "SELECT count(*) FROM history")
    awk -v s="$name" -v k="$kb" -v b="$bytes" -v n="$kept" 'BEGIN {
        ratio = k * 1024 / b
        printf "  %-44s %12.1f %12.1f %7.2fx  (target under 2x: %s)\n", s " (" n " rows stored)",
            b / 1048576, k / 1024, ratio, ratio < 2 ? "met" : "missed" }'
    if ! awk -v k="$kb" -v b="$bytes" 'BEGIN { exit !(k * 1024 < 2 * b) }'; then
        missed=1
    fi
    rm -f "$work/listing-$form"
done
if [[ "$missed" == 1 ]]; then
    echo "import_bench: a peak reached twice its listing's size" >&2
    exit 1
fi
