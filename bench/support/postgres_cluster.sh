# A throw-away PostgreSQL cluster for the cloud store benchmark, listening on a loopback port.
# Sourced by scripts/bench, never run.

# bench_postgres_start <folder>: initdb's a cluster into the empty <folder> (owned by
# nobody when run as root, since the server refuses root), starts it on 127.0.0.1 and a free
# port with trust for loopback alone, and exports KORVANE_BENCH_POSTGRES (the address of its
# "postgres" database). Returns 1, printing why, when PostgreSQL is not installed or the
# cluster does not start.
bench_postgres_start() {
  local folder="$1" bin run=()
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
    echo "PostgreSQL's server programs are not installed" >&2
    return 1
  fi
  mkdir -m 0700 -p "$folder"
  if [[ "$(id -u)" -eq 0 ]]; then
    chown nobody: "$folder"
    run=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  local port=$((20000 + RANDOM % 20000))
  (cd "$folder" && timeout 60 "${run[@]}" "$bin/initdb" -D "$folder/data" -A trust -U korvane \
    -N -E UTF8 --locale=C >"$folder/initdb.log" 2>&1) || { cat "$folder/initdb.log" >&2; return 1; }
  echo 'host all all 127.0.0.1/32 trust' | "${run[@]}" tee "$folder/data/pg_hba.conf" >/dev/null
  (cd "$folder" && timeout 60 "${run[@]}" "$bin/pg_ctl" -D "$folder/data" -w -t 30 \
    -l "$folder/server.log" -o "-c listen_addresses=127.0.0.1 -p $port -k ''" start >/dev/null) ||
    { cat "$folder/server.log" >&2; return 1; }
  BENCH_POSTGRES_STOP=("${run[@]}" "$bin/pg_ctl" -D "$folder/data" -m fast -w stop)
  BENCH_POSTGRES_FOLDER="$folder"
  export KORVANE_BENCH_POSTGRES="postgresql://korvane@127.0.0.1:$port/postgres"
}

# bench_postgres_stop: stops the cluster bench_postgres_start started (if any) and removes
# its folder.
bench_postgres_stop() {
  if [[ -n "${BENCH_POSTGRES_STOP+x}" ]]; then
    "${BENCH_POSTGRES_STOP[@]}" >/dev/null 2>&1 || true
    rm -rf "$BENCH_POSTGRES_FOLDER"
    unset BENCH_POSTGRES_STOP BENCH_POSTGRES_FOLDER KORVANE_BENCH_POSTGRES
  fi
}
