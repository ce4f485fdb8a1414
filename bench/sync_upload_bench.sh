#!/usr/bin/env bash
# The first upload of a whole history: one run of the sync driver (KorvaneSyncDriver) on a
# copy of the fixture with every upload mark cleared, into a new SQLite-file store, beside its
# floor: bench/sync_upload_floor, which copies the same rows into a second SQLite file through
# one prepared statement, 10,000 rows per transaction, with the same connection settings.
# The same runs on a database of only the newest 100,000 rows show that batches and pages, not
# the history, bound the memory. A probe (bench/write_lock_probe) takes the history database's
# write lock again and again during each upload and reports its longest wait.
#
#   bench/sync_upload_bench.sh
#
# scripts/bench runs it with KORVANE_BENCH_BIN, KORVANE_BENCH_FIXTURE and KORVANE_BENCH_WORK
# set. Each upload takes minutes, so every program runs once per history.
# Targets: the driver within 3x of the floor's time; peak RSS within 10 % between the two
# histories; the longest hold of the write lock under 1 s.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

bin="${KORVANE_BENCH_BIN:?set KORVANE_BENCH_BIN}"
fixture="${KORVANE_BENCH_FIXTURE:?set KORVANE_BENCH_FIXTURE}"
work="${KORVANE_BENCH_WORK:?set KORVANE_BENCH_WORK}/sync_upload"
bench_require_programs sync_upload_bench "$bin/KorvaneSyncDriver" "$bin/sync_upload_floor" \
    "$bin/write_lock_probe" "$bin/kovo"
rm -rf "$work"
mkdir -p "$work"

# An empty database of the current schema: the import of a listing without entries makes it.
mkdir -p "$work/template"
printf '\n' | KORVANE_CONTAINER="$work/template" "$bin/kovo" import --shell bash 2>/dev/null

# history <all|newest> <container>: the container's database with every upload mark cleared.
history() {
    local database="$2/Korvane/db.sqlite"
    if [[ "$1" == all ]]; then
        bench_fresh_database "$fixture/db.sqlite" "$database"
    else
        bench_fresh_database "$work/template/Korvane/db.sqlite" "$database"
        sqlite3 "$database" "ATTACH '$fixture/db.sqlite' AS fixture;
            INSERT INTO history SELECT * FROM fixture.history ORDER BY timestamp DESC
            LIMIT 100000;"
    fi
    # Opened once by the library first, so that a fixture of an older schema is migrated
    # here and not inside the timed upload (a migration building indexes over the whole
    # history would be timed, and its write lock counted as the upload's).
    printf '\n' | KORVANE_CONTAINER="$2" "$bin/kovo" import --shell bash 2>/dev/null
    sqlite3 "$database" "UPDATE history SET uploadedTimestamp = NULL;
        PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
}

printf '  %-40s %10s %12s %16s\n' "" "seconds" "peak RSS MB" "longest hold ms"
for size in newest all; do
    container="$work/$size/container"
    config="$work/$size/config"
    history "$size" "$container"
    mkdir -p "$config/korvane"
    printf '{"backend": "sqlite:%s"}\n' "$work/$size/store.sqlite" >"$config/korvane/cloud.json"
    waiting=$(sqlite3 "$container/Korvane/db.sqlite" "SELECT count(*) FROM history")

    "$bin/write_lock_probe" "$container/Korvane/db.sqlite" >"$work/$size/probe.out" &
    probe=$!
    until grep -q ready "$work/$size/probe.out" 2>/dev/null; do sleep 0.05; done
    KORVANE_CONTAINER="$container" XDG_CONFIG_HOME="$config" \
        /usr/bin/time -f '%e %M' -o "$work/$size/driver.time" "$bin/KorvaneSyncDriver"
    kill -TERM "$probe"
    wait "$probe" || true
    hold=$(tail -n 1 "$work/$size/probe.out")
    left=$(sqlite3 "$container/Korvane/db.sqlite" \
        "SELECT count(*) FROM history WHERE uploadedTimestamp IS NULL")
    stored=$(sqlite3 "$work/$size/store.sqlite" "SELECT count(*) FROM records" 2>/dev/null ||
        echo "?")

    rm -f "$work/$size/floor.sqlite"*
    # The floor reads the same waiting rows: a second copy, as the driver marked the first.
    history "$size" "$work/$size/floor-source"
    /usr/bin/time -f '%e %M' -o "$work/$size/floor.time" "$bin/sync_upload_floor" \
        "$work/$size/floor-source/Korvane/db.sqlite" "$work/$size/floor.sqlite" >/dev/null

    read -r driver_s driver_kb <"$work/$size/driver.time"
    read -r floor_s floor_kb <"$work/$size/floor.time"
    echo "  $waiting rows waiting ($size): $left left unsent, $stored records in the store"
    awk -v s="$driver_s" -v k="$driver_kb" -v h="$hold" \
        'BEGIN { printf "    %-38s %10.1f %12.1f %16s\n", "KorvaneSyncDriver", s, k / 1024, h }'
    awk -v s="$floor_s" -v k="$floor_kb" \
        'BEGIN { printf "    %-38s %10.1f %12.1f\n", "floor", s, k / 1024 }'
    awk -v d="$driver_s" -v f="$floor_s" -v h="$hold" 'BEGIN {
        printf "    %-38s %9.2fx  (target 3x: %s; longest hold target under 1000 ms: %s)\n",
            "driver / floor, time", d / f, d / f <= 3 ? "met" : "missed",
            h < 1000 ? "met" : "missed" }'
    echo "$driver_kb" >"$work/$size/rss"
    rm -rf "$work/$size/floor-source" "$work/$size/floor.sqlite"*
    find "$work/$size" -name 'db.sqlite*' -delete
done
awk -v small="$(cat "$work/newest/rss")" -v large="$(cat "$work/all/rss")" 'BEGIN {
    change = (large - small) / small * 100
    verdict = (change <= 10 && change >= -10) ? "met" : "missed"
    printf "  peak RSS, all rows against the newest 100,000: %+.1f %% (target within 10 %%: %s)\n",
        change, verdict }'
