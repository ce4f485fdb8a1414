#!/usr/bin/env bash
# How soon a command recorded on one machine is found on the other: containers A and B, each
# with its korvane-background, through one store, first a SQLite file, then a PostgreSQL
# server on loopback (the throw-away cluster scripts/bench starts; without one that series
# says so). 20 commands are recorded in A with `kovo record`, 0.5 s apart; for each, the time
# from the tool's exit to the row's arrival in B's database (polled every 5 ms).
#
#   bench/record_to_other_machine_bench.sh
#
# scripts/bench runs it with KORVANE_BENCH_BIN, KORVANE_BENCH_WORK and KORVANE_BENCH_POSTGRES
# set. Targets: median under 100 ms (SQLite file) and 250 ms (PostgreSQL), slowest under 2 s.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

bin="${KORVANE_BENCH_BIN:?set KORVANE_BENCH_BIN}"
work="${KORVANE_BENCH_WORK:?set KORVANE_BENCH_WORK}/record_to_other_machine"
bench_require_programs record_to_other_machine_bench "$bin/korvane-background" "$bin/kovo"
missing="$(bench_missing_tool sqlite3)"
if [[ -n "$missing" ]]; then
    echo "record_to_other_machine_bench: $missing is not installed" >&2
    exit 1
fi
commands=20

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

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# median <file of sorted numbers>
median() {
    awk '{ v[NR] = $1 } END { if (NR) print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }' "$1"
}

# series <label> <backend> <target ms>: two fresh machines on <backend>, the 20 commands, and
# one line of figures.
series() {
    local label="$1" backend="$2" target="$3" series_work="$work/$1" name i
    rm -rf "$series_work"
    for name in a b; do
        mkdir -p "$series_work/$name/container" "$series_work/$name/config/korvane"
        chmod 700 "$series_work/$name/container" "$series_work/$name/config"
        printf '{"backend": "%s"}\n' "$backend" >"$series_work/$name/config/korvane/cloud.json"
    done
    start_agent() {
        KORVANE_CONTAINER="$series_work/$1/container" XDG_CONFIG_HOME="$series_work/$1/config" \
            "$bin/korvane-background" 2>"$series_work/$1/agent.err" &
        agents+=($!)
    }
    start_agent a
    # A's engine makes the account's key; the user copies it to B.
    until compgen -G "$series_work/a/config/korvane/keys/*.key" >/dev/null; do sleep 0.05; done
    cp -r "$series_work/a/config/korvane/keys" "$series_work/b/config/korvane/"
    start_agent b
    # Both agents settle: their first fetch, and B's database is there.
    local database="$series_work/b/container/Korvane/db.sqlite"
    until [[ -f "$database" ]]; do sleep 0.05; done
    sleep 3

    : >"$series_work/arrivals"
    local started finished arrived command
    for ((i = 1; i <= commands; i++)); do
        started=$(now_ms)
        command="bench record to other machine $label $i $started"
        printf '%s' "$command" |
            KORVANE_CONTAINER="$series_work/a/container" XDG_CONFIG_HOME="$series_work/a/config" \
                "$bin/kovo" record --shell zsh --session BENCH --number "$i" \
                --start "$((started / 1000))" --duration-ms 1 --exit-code 0 --pwd /tmp \
                --to-pwd /tmp --username bench --hostname bench
        finished=$(now_ms)
        arrived=""
        while (($(now_ms) - finished < 60000)); do
            if [[ "$(sqlite3 "$database" "SELECT count(*) FROM history WHERE cmd = '$command'" \
                2>/dev/null || echo 0)" == 1 ]]; then
                arrived=$(($(now_ms) - finished))
                break
            fi
            sleep 0.005
        done
        echo "${arrived:-timeout}" >>"$series_work/arrivals"
        local left=$((500 - ($(now_ms) - started)))
        if ((left > 0)); then sleep "$(printf '0.%03d' "$left")"; fi
    done
    stop_agents

    grep -v timeout "$series_work/arrivals" | sort -n >"$series_work/sorted" || true
    local count
    count=$(wc -l <"$series_work/sorted")
    if ((count == 0)); then
        printf '  %-18s none of %d commands arrived within a minute\n' "$label" "$commands"
        return
    fi
    awk -v label="$label" -v n="$count" -v all="$commands" -v m="$(median "$series_work/sorted")" \
        -v s="$(tail -n 1 "$series_work/sorted")" -v t="$target" 'BEGIN {
        printf "  %-18s %d of %d arrived: median %.0f ms, slowest %.0f ms (targets: median under %d ms, slowest under 2000 ms: %s)\n",
            label, n, all, m, s, t, (m < t && s < 2000 && n == all) ? "met" : "missed" }'
    find "$series_work" -name 'db.sqlite*' -delete
}

echo "  a command recorded in A found in B's database, both agents running:"
series "SQLite file" "sqlite:$work/store.sqlite" 100
rm -f "$work/store.sqlite"*
if [[ -n "${KORVANE_BENCH_POSTGRES:-}" ]]; then
    # A database of its own on the benchmark's cluster, so that no earlier account is met.
    database="record_latency_$$"
    psql -q "$KORVANE_BENCH_POSTGRES" -c "CREATE DATABASE $database" >/dev/null
    series "PostgreSQL server" "${KORVANE_BENCH_POSTGRES%/*}/$database" 250
    psql -q "$KORVANE_BENCH_POSTGRES" -c "DROP DATABASE $database" >/dev/null || true
else
    echo "  PostgreSQL server  no PostgreSQL cluster: not measured"
fi
