# Every test program of a build run whole: all its tests in one process, in an order shuffled
# with one seed for the run. CTest gives each test a process of its own; a test that passes
# only so (a container, a log, a setting, a singleton or a child process left by another
# test) fails here. Sourced by scripts/test after scripts/postgres_cluster.sh, never run.

# Tests still seen to fail when their program runs whole (state that one test leaves to the
# next), by program, as a gtest filter: left out of the whole runs (CTest still runs them one
# per process) until they are mended; each is to leave this list then.
declare -A korvane_whole_run_pending=()

# korvane_run_whole_programs <build directory> [seed]: runs every bin/*Tests program of the
# build side by side, each with a PostgreSQL cluster of its own (some of their tests stop and
# restart the server), and prints the seed and each program's outcome; the output of a program
# that failed is shown. Rerun one as printed. Returns 1 when a program failed.
korvane_run_whole_programs() {
  local build="$1" seed="${2:-$(((RANDOM << 15 | RANDOM) % 100000 + 1))}"
  local out="$build/whole-programs" programs=() program
  rm -rf "$out"
  mkdir -p "$out"
  for program in "$build"/bin/*Tests; do
    [ -x "$program" ] && programs+=("$(basename "$program")")
  done
  echo "Each test program whole, shuffled with seed $seed:"
  for program in "${programs[@]}"; do
    korvane_run_whole_program "$build" "$program" "$seed" "$out" &
  done
  wait
  local failures=0 status
  for program in "${programs[@]}"; do
    status=$(cat "$out/$program.status" 2>/dev/null || echo "did not end")
    if [ "$status" = 0 ]; then
      echo "  $program: passed ($(cat "$out/$program.seconds") s)"
    else
      tail -n 200 "$out/$program.log" >&2
      echo "  $program FAILED (status $status): $build/bin/$program --gtest_shuffle" \
        "--gtest_random_seed=$seed --gtest_filter='-${korvane_whole_run_pending[$program]:-}'" >&2
      grep '^\[  FAILED  \]' "$out/$program.log" | sort -u >&2 || true
      failures=$((failures + 1))
    fi
  done
  [ "$failures" -eq 0 ]
}

# korvane_run_whole_program <build directory> <program> <seed> <output folder>
korvane_run_whole_program() {
  local build="$1" program="$2" seed="$3" out="$4" status=0 start=$SECONDS
  (
    # The cluster of scripts/test (if any) is not this run's to stop.
    unset KORVANE_POSTGRES_STOP KORVANE_POSTGRES_FOLDER
    trap korvane_postgres_stop EXIT
    if korvane_postgres_start "$(mktemp -d /tmp/korvane-test-pg-XXXXXX)" socket; then
      export KORVANE_TEST_POSTGRES="$KORVANE_POSTGRES_ADDRESS"
      export KORVANE_TEST_POSTGRES_DATA="$KORVANE_POSTGRES_DATA"
    else
      unset KORVANE_TEST_POSTGRES KORVANE_TEST_POSTGRES_DATA
    fi
    cd "$build"
    "bin/$program" --gtest_shuffle --gtest_random_seed="$seed" \
      --gtest_filter="-${korvane_whole_run_pending[$program]:-}"
  ) >"$out/$program.log" 2>&1 || status=$?
  echo $((SECONDS - start)) >"$out/$program.seconds"
  echo "$status" >"$out/$program.status"
}
