# Every test program of a build run whole: all its tests in one process, in an order shuffled
# with one seed for the run. This is how scripts/test runs the suites: a test that passes only
# in a process of its own (a container, a log, a setting, a singleton or a child process left
# by another test) fails here, and one process per program spares the start of a process per
# test, which on two processors took four times as long. Sourced by scripts/test after
# scripts/postgres_cluster.sh, never run.

# Tests left out of the whole runs, by program, as a gtest filter; korvane_run_suite runs them
# one per process through CTest after the whole runs. A test that fails only when its program
# runs whole (state that another test leaves to it) is mended, not listed. Stress passes whole,
# but needs more processor time than a machine of two processors running every other program
# beside it gives one program: run after them, it has the machine to itself.
declare -A korvane_whole_run_pending=(
  [kovoTests]="Stress.*"
)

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
    # A program that hangs ends the run rather than the job's time.
    timeout --kill-after=30s 1800s "bin/$program" --gtest_shuffle --gtest_random_seed="$seed" \
      --gtest_filter="-${korvane_whole_run_pending[$program]:-}"
  ) >"$out/$program.log" 2>&1 || status=$?
  echo $((SECONDS - start)) >"$out/$program.seconds"
  echo "$status" >"$out/$program.status"
}

# korvane_pending_tests_regex: the tests left out of the whole runs, as a CTest regular
# expression; nothing when there are none.
korvane_pending_tests_regex() {
  local program pattern parts=() patterns=()
  for program in "${!korvane_whole_run_pending[@]}"; do
    IFS=: read -r -a parts <<<"${korvane_whole_run_pending[$program]}"
    for pattern in "${parts[@]}"; do
      if [ -n "$pattern" ]; then
        pattern=${pattern//./\\.}
        pattern=${pattern//\*/.*}
        patterns+=("${pattern//\?/.}")
      fi
    done
  done
  if [ ${#patterns[@]} -gt 0 ]; then
    (IFS='|' && echo "^(${patterns[*]})\$")
  fi
}

# korvane_run_suite <build directory>: every test of the build, each program whole
# (korvane_run_whole_programs) and then the tests left out of the whole runs, one per process
# through CTest. Returns 1 when a test failed.
korvane_run_suite() {
  local build="$1" status=0 pending
  korvane_run_whole_programs "$build" || status=1
  pending=$(korvane_pending_tests_regex)
  if [ -n "$pending" ]; then
    (cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -R "$pending") ||
      status=1
  fi
  return "$status"
}
