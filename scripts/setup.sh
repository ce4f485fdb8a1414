#!/usr/bin/env bash
# Shared set-up for scripts/run, scripts/test and scripts/bench: installs the Debian
# packages the build needs (only when something is missing), then configures and
# builds one build directory per configuration.
set -euo pipefail

KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

korvane_packages=(
  build-essential cmake ninja-build ccache pkg-config
  libsqlite3-dev sqlite3 libicu-dev libcli11-dev nlohmann-json3-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zsh fish tmux util-linux procps tzdata
  clang libclang-rt-14-dev
  qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev qt6-l10n-tools
  libmd4c-dev
  fonts-dejavu-core desktop-file-utils
  dbus-daemon dbus-bin libglib2.0-bin
  postgresql-15 libpq-dev
)

# Only scripts/bench installs these (CI never runs the benchmarks).
korvane_bench_packages=(hyperfine valgrind time jq fzf)

korvane_install_packages() {
  local missing=()
  local pkg
  for pkg in "${korvane_packages[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  # The PostgreSQL server is only for the tests, which start throw-away clusters of their own:
  # no system cluster is created or started by the install.
  local clusters=/etc/postgresql-common/createcluster.conf
  if ! grep -qs '^create_main_cluster' "$clusters"; then
    "${sudo[@]}" mkdir -p "$(dirname "$clusters")"
    echo 'create_main_cluster = false' | "${sudo[@]}" tee -a "$clusters" >/dev/null
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# korvane_build <build-type> <directory> [further cmake arguments...]
# Builds every target, or only those named in KORVANE_TARGETS (separated by spaces),
# with KORVANE_JOBS parallel jobs (default: one per processor).
korvane_build() {
  local type="$1" dir="$2"
  export CCACHE_DIR="${CCACHE_DIR:-$KORVANE_ROOT/build/.ccache}"
  cmake -S "$KORVANE_ROOT" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache "${@:3}" >/dev/null
  local targets=()
  if [ -n "${KORVANE_TARGETS:-}" ]; then
    read -r -a targets <<<"$KORVANE_TARGETS"
    targets=(--target "${targets[@]}")
  fi
  cmake --build "$dir" -j "${KORVANE_JOBS:-$(nproc)}" "${targets[@]}"
}
