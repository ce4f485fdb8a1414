#!/usr/bin/env bash
# A later start of the application handing its URL to the running instance: the time of
# `korvane 'kovo:?search=git'` from process start to the acknowledgement, with the running
# instance on the 1,000,000-row fixture (offscreen). The later start opens no database and no
# window, so it should stay under 100 ms.
#
#   KORVANE_BENCH_DB=<fixture db.sqlite> KORVANE_BENCH_BIN=<Release bin/> \
#     KORVANE_BENCH_WORK=<scratch folder> bench/application_handoff.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/bench_support.sh"

db="${KORVANE_BENCH_DB:?KORVANE_BENCH_DB is not set}"
bin="${KORVANE_BENCH_BIN:?KORVANE_BENCH_BIN is not set}"
work="${KORVANE_BENCH_WORK:?KORVANE_BENCH_WORK is not set}"
runs="${KORVANE_BENCH_RUNS:-100}"

missing="$(bench_missing_tool hyperfine jq)"
if [[ -n "$missing" ]]; then
    echo "application_handoff: $missing is not installed, skipped"
    exit 0
fi
bench_require_programs application_handoff "$bin/korvane"

bench_container "$db" "$work/handoff-container"
export XDG_RUNTIME_DIR="$work/handoff-runtime"
export XDG_CONFIG_HOME="$work/handoff-config"
export QT_QPA_PLATFORM=offscreen KORVANE_NO_LOCATION_CHECK=1
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

"$bin/korvane" >"$work/handoff-primary.log" 2>&1 &
primary=$!
stop() {
    kill "$primary" 2>/dev/null || true
    wait "$primary" 2>/dev/null || true
}
trap stop EXIT
# The running instance answers once it serves; the first answer is the warm-up.
for _ in $(seq 100); do
    "$bin/korvane" 'kovo:?search=warm' >/dev/null 2>&1 && break
    sleep 0.1
done

hyperfine --shell=none --style none --warmup 3 --runs "$runs" \
    --export-json "$work/handoff.json" "$bin/korvane kovo:?search=git" >/dev/null 2>"$work/handoff.err"
read -r median p25 p75 mean < <(bench_hyperfine_summary "$work/handoff.json")
echo "korvane URL to a running instance ($runs runs, ms; target: median < 100)"
printf '  median %s  p25 %s  p75 %s  mean %s\n' "$median" "$p25" "$p75" "$mean"
