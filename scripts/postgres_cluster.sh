# A throw-away PostgreSQL cluster for the tests (on a private Unix socket) and the benchmarks
# (on loopback). Sourced by scripts/test and scripts/bench, never run.

# korvane_postgres_start <folder> socket|loopback: initdb's a cluster into <folder>, a new or
# empty folder (owned by nobody when run as root, since the server refuses root), and
# starts it:
#   socket:   listening only on a Unix socket in <folder>/socket (mode 0700), no TCP at all,
#             with trust for that socket alone;
#   loopback: listening on 127.0.0.1 and a free port, with trust for loopback alone.
# Sets KORVANE_POSTGRES_ADDRESS (the address of its "postgres" database as the superuser
# "korvane") and KORVANE_POSTGRES_DATA (its data folder). Returns 1, printing why, when
# PostgreSQL is not installed or the cluster does not start; korvane_postgres_stop stops it.
korvane_postgres_start() {
  local folder="$1" mode="$2" bin run=()
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  if [[ -z "$bin" || ! -x "$bin/initdb" ]]; then
    echo "PostgreSQL's server programs are not installed" >&2
    return 1
  fi
  mkdir -p "$folder" && chmod 0700 "$folder" || return 1
  # Removed by korvane_postgres_stop even when the start fails half-way.
  KORVANE_POSTGRES_FOLDER="$folder"
  if [[ "$(id -u)" -eq 0 ]]; then
    chown nobody: "$folder"
    run=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  fi
  (cd "$folder" && timeout 60 "${run[@]}" "$bin/initdb" -D "$folder/data" -A trust -U korvane \
    -N -E UTF8 --locale=C >"$folder/initdb.log" 2>&1) || { cat "$folder/initdb.log" >&2; return 1; }
  # The settings go into the cluster's own configuration, so that a restart (as the tests that
  # stop the server do) listens where the first start did.
  local settings hba address
  if [[ "$mode" == socket ]]; then
    "${run[@]}" mkdir -m 0700 "$folder/socket"
    # Durability is of no use to a throw-away cluster; parallel test processes need connections.
    settings=("listen_addresses = ''" "unix_socket_directories = '$folder/socket'"
      "fsync = off" "max_connections = 200")
    hba='local all all trust'
    address="postgresql:///postgres?host=$folder/socket&user=korvane"
  else
    local port=$((20000 + RANDOM % 20000))
    settings=("listen_addresses = '127.0.0.1'" "port = $port" "unix_socket_directories = ''")
    hba='host all all 127.0.0.1/32 trust'
    address="postgresql://korvane@127.0.0.1:$port/postgres"
  fi
  printf '%s\n' "${settings[@]}" | "${run[@]}" tee -a "$folder/data/postgresql.conf" >/dev/null
  echo "$hba" | "${run[@]}" tee "$folder/data/pg_hba.conf" >/dev/null
  KORVANE_POSTGRES_STOP=("${run[@]}" "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop)
  (cd "$folder" && timeout 60 "${run[@]}" "$bin/pg_ctl" -D "$folder/data" -w -t 30 \
    -l "$folder/server.log" start >/dev/null) || { cat "$folder/server.log" >&2; return 1; }
  KORVANE_POSTGRES_ADDRESS="$address"
  KORVANE_POSTGRES_DATA="$folder/data"
}

# korvane_postgres_stop: stops the cluster korvane_postgres_start started (if any) and removes
# its folder.
korvane_postgres_stop() {
  if [[ -n "${KORVANE_POSTGRES_STOP+x}" ]]; then
    "${KORVANE_POSTGRES_STOP[@]}" >/dev/null 2>&1 || true
  fi
  if [[ -n "${KORVANE_POSTGRES_FOLDER:-}" ]]; then
    rm -rf "$KORVANE_POSTGRES_FOLDER"
  fi
  unset KORVANE_POSTGRES_STOP KORVANE_POSTGRES_FOLDER KORVANE_POSTGRES_ADDRESS KORVANE_POSTGRES_DATA
}
