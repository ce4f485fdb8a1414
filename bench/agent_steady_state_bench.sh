#!/usr/bin/env bash
# The background agents in their steady state: containers A and B, each a copy of the fixture
# with every row marked uploaded, each with its korvane-background, and one SQLite-file store.
# 50 commands are recorded in A with `kovo record`, 0.5 s apart; for each, the time from the
# tool's exit to the row's arrival in B's database (polled every 10 ms), and A's share of it:
# the time until A marked the row uploaded.
#
#   bench/agent_steady_state_bench.sh
#
# scripts/bench runs it with KORVANE_BENCH_BIN, KORVANE_BENCH_FIXTURE and KORVANE_BENCH_WORK
# set. Target: median under 2 s.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

bin="${KORVANE_BENCH_BIN:?set KORVANE_BENCH_BIN}"
fixture="${KORVANE_BENCH_FIXTURE:?set KORVANE_BENCH_FIXTURE}"
work="${KORVANE_BENCH_WORK:?set KORVANE_BENCH_WORK}/agent_steady_state"
bench_require_programs agent_steady_state_bench "$bin/korvane-background" "$bin/kovo"
rm -rf "$work"
mkdir -p "$work"
commands=50

agents=()
stop_agents() {
    local pid
    for pid in "${agents[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    agents=()
}
trap stop_agents EXIT

# machine <name>: a container with the fixture, every row uploaded, and a cloud.json naming the
# shared store.
machine() {
    local database="$work/$1/container/Korvane/db.sqlite"
    bench_fresh_database "$fixture/db.sqlite" "$database"
    sqlite3 "$database" "UPDATE history SET uploadedTimestamp = 1700000000
        WHERE uploadedTimestamp IS NULL; PRAGMA wal_checkpoint(TRUNCATE);" >/dev/null
    mkdir -p "$work/$1/config/korvane"
    printf '{"backend": "sqlite:%s"}\n' "$work/store.sqlite" >"$work/$1/config/korvane/cloud.json"
}

start_agent() {
    KORVANE_CONTAINER="$work/$1/container" XDG_CONFIG_HOME="$work/$1/config" \
        "$bin/korvane-background" 2>"$work/$1/agent.err" &
    agents+=($!)
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

machine a
machine b
start_agent a
# A's engine makes the account's key; the user copies it to B.
until compgen -G "$work/a/config/korvane/keys/*.key" >/dev/null; do sleep 0.05; done
cp -r "$work/a/config/korvane/keys" "$work/b/config/korvane/"
start_agent b
# Both agents settle: their first fetch and their look at the (all uploaded) history.
sleep 5

# poll <number> <command> <exit ms>: waits for the row's upload mark in A and its arrival in B
# and writes "<A's share ms> <arrival ms>" to times/<number>; gives up after a minute.
poll() {
    local a_ms="" b_ms="" uploaded arrived
    local sql="ATTACH '$work/b/container/Korvane/db.sqlite' AS b;
        SELECT (SELECT count(*) FROM main.history WHERE cmd = '$2'
                AND uploadedTimestamp IS NOT NULL),
               (SELECT count(*) FROM b.history WHERE cmd = '$2');"
    while (($(now_ms) - $3 < 60000)); do
        IFS='|' read -r uploaded arrived < <(sqlite3 "$work/a/container/Korvane/db.sqlite" \
            "$sql" 2>/dev/null || echo "0|0")
        if [[ -z "$a_ms" && "$uploaded" == 1 ]]; then a_ms=$(($(now_ms) - $3)); fi
        if [[ "$arrived" == 1 ]]; then
            b_ms=$(($(now_ms) - $3))
            break
        fi
        sleep 0.01
    done
    echo "${a_ms:-timeout} ${b_ms:-timeout}" >"$work/times/$1"
}

mkdir -p "$work/times"
pollers=()
for ((i = 1; i <= commands; i++)); do
    started=$(now_ms)
    command="bench agent steady state $i $started"
    printf '%s' "$command" | KORVANE_CONTAINER="$work/a/container" XDG_CONFIG_HOME="$work/a/config" \
        "$bin/kovo" record --shell zsh --session BENCH --number "$i" --start "$((started / 1000))" \
        --duration-ms 1 --exit-code 0 --pwd /tmp --to-pwd /tmp --username bench --hostname bench
    poll "$i" "$command" "$(now_ms)" &
    pollers+=($!)
    left=$((500 - ($(now_ms) - started)))
    if ((left > 0)); then sleep "$(printf '0.%03d' "$left")"; fi
done
wait "${pollers[@]}"
stop_agents

# median <file of sorted numbers>
median() {
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' "$1"
}
cat "$work"/times/* | awk '$2 != "timeout" { print $2 }' | sort -n >"$work/arrivals"
cat "$work"/times/* | awk '$1 != "timeout" { print $1 }' | sort -n >"$work/shares"
arrived=$(wc -l <"$work/arrivals")
echo "  $commands commands recorded in A, $arrived arrived in B within a minute"
if ((arrived > 0)); then
    awk -v m="$(median "$work/arrivals")" -v s="$(tail -n 1 "$work/arrivals")" 'BEGIN {
        printf "  arrival in B after kovo record: median %.0f ms, slowest %.0f ms (target median under 2000 ms: %s)\n",
            m, s, m < 2000 ? "met" : "missed" }'
    awk -v m="$(median "$work/shares")" -v s="$(tail -n 1 "$work/shares")" 'BEGIN {
        printf "  A'"'"'s share (until marked uploaded): median %.0f ms, slowest %.0f ms\n", m, s }'
fi
find "$work" -name 'db.sqlite*' -delete
