# Shell functions that scripts/bench and the timing scripts in bench/ share. Sourced, never
# run: source "<repository>/bench/support/bench_support.sh"

# bench_fresh_database <source> <path>: a copy of the database file <source> at <path>,
# without the write-ahead log or shared memory of an earlier copy there.
bench_fresh_database() {
  rm -f "$2" "$2-wal" "$2-shm"
  mkdir -p "$(dirname "$2")"
  cp --reflink=auto "$1" "$2"
}

# bench_require_programs <script name> <program...>: ends the calling script with status 1
# when one of the programs is not there to run.
bench_require_programs() {
  local script="$1" program
  shift
  for program in "$@"; do
    if [[ ! -x "$program" ]]; then
      echo "$script: $program is missing (build with KORVANE_BUILD_BENCH=ON)" >&2
      exit 1
    fi
  done
}

# bench_missing_tool <tool...>: prints the first tool that is not on PATH (nothing when all
# are); the caller decides whether that skips or fails it.
bench_missing_tool() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool"
      return
    fi
  done
}

# bench_runs <default> <most>: how many runs a timing makes, KORVANE_BENCH_RUNS or <default>,
# at most <most>.
bench_runs() {
  local runs="${KORVANE_BENCH_RUNS:-$1}"
  [ "$runs" -gt "$2" ] && runs="$2"
  echo "$runs"
}

# bench_container <database> <folder>: exports KORVANE_CONTAINER as <folder>, open to its owner
# alone, whose database is a link to the file <database>.
bench_container() {
  export KORVANE_CONTAINER="$2"
  mkdir -p "$KORVANE_CONTAINER/Korvane"
  chmod 700 "$KORVANE_CONTAINER" "$KORVANE_CONTAINER/Korvane"
  ln -sf "$1" "$KORVANE_CONTAINER/Korvane/db.sqlite"
}

# bench_hyperfine_median <hyperfine json>: the median run time in milliseconds.
bench_hyperfine_median() {
  bench_hyperfine_summary "$1" | cut -f1
}

# bench_hyperfine_summary <hyperfine json>: median, 25th and 75th percentile and mean of the
# run times, in milliseconds with two decimals, separated by tabs.
bench_hyperfine_summary() {
  jq -r '.results[0].times | sort as $t | ($t | length) as $n
    | [$t[($n / 2 | floor)], $t[($n / 4 | floor)], $t[(3 * $n / 4 | floor)], (add / $n)]
    | map(. * 1000 * 100 | round / 100) | @tsv' "$1"
}
