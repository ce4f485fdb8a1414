#!/usr/bin/env bash
# korvane-search-provider answering the desktop's search on the 1,000,000-row fixture: the time
# of GetInitialResultSet for a common word, a rare word and a prefix, each call made by a gdbus
# process on a private session bus, beside the same gdbus calling the bus's own GetId (the
# floor: process start, connection and one round trip). The overview asks again as the user
# types, so the provider's share (call minus floor) should stay under 100 ms.
#
#   KORVANE_BENCH_DB=<fixture db.sqlite> KORVANE_BENCH_BIN=<Release bin/> \
#     KORVANE_BENCH_WORK=<scratch folder> bench/search_provider.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

db="${KORVANE_BENCH_DB:?KORVANE_BENCH_DB is not set}"
bin="${KORVANE_BENCH_BIN:?KORVANE_BENCH_BIN is not set}"
work="${KORVANE_BENCH_WORK:?KORVANE_BENCH_WORK is not set}"
runs="$(bench_runs 50 100)"

missing="$(bench_missing_tool hyperfine jq dbus-daemon gdbus)"
if [[ -n "$missing" ]]; then
    echo "search_provider: $missing is not installed, skipped"
    exit 0
fi
bench_require_programs search_provider "$bin/korvane-search-provider"

bench_container "$db" "$work/provider-container"

mkdir -p "$work"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
export DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus.address")"
"$bin/korvane-search-provider" --idle-timeout 3600 &
provider=$!
stop() {
    kill "$provider" 2>/dev/null || true
    wait "$provider" 2>/dev/null || true
    kill "$(cat "$work/bus.pid")" 2>/dev/null || true
}
trap stop EXIT

export PROVIDER_CALL='gdbus call --session --dest org.korvane.Korvane.SearchProvider --object-path /org/korvane/Korvane/SearchProvider --method org.gnome.Shell.SearchProvider2.GetInitialResultSet'
export FLOOR_CALL='gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.GetId'
# The first call opens the database; it is the warm-up, not a figure.
for _ in $(seq 50); do
    $PROVIDER_CALL "['ls']" >/dev/null 2>&1 && break
    sleep 0.1
done

hyperfine --shell=bash --style none --warmup 3 --runs "$runs" \
    --export-json "$work/floor.json" '$FLOOR_CALL >/dev/null' >/dev/null
floor="$(bench_hyperfine_median "$work/floor.json")"
echo "GetInitialResultSet TERMS through gdbus ($runs runs each, median ms; target: call - floor < 100)"
printf '  %-14s %10s %10s %12s\n' "terms" "call" "floor" "call - floor"
for terms in "['git']" "['huggingface']" "['an*']"; do
    export TERMS="$terms"
    hyperfine --shell=bash --style none --warmup 3 --runs "$runs" \
        --export-json "$work/provider.json" '$PROVIDER_CALL "$TERMS" >/dev/null' >/dev/null
    call="$(bench_hyperfine_median "$work/provider.json")"
    printf '  %-14s %10s %10s %12s\n' "$terms" "$call" "$floor" "$(awk -v a="$call" -v b="$floor" 'BEGIN { printf "%.2f", a - b }')"
done
echo "  (gdbus processes, start and exit included; the provider keeps running between calls)"
