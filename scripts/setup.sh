#!/usr/bin/env bash
# Shared set-up for scripts/run, scripts/test and scripts/bench: installs the Debian
# packages the build needs (only when something is missing), then configures and
# builds one build directory per configuration.
set -euo pipefail

KORVANE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# One compiler cache for every clone and work tree of the user, so that a fresh clone (as CI
# makes for each run) compiles only what changed since the last build on this machine; paths
# inside the clone are hashed relative to it.
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvane-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$KORVANE_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"

korvane_packages=(
  build-essential cmake ninja-build ccache pkg-config
  libsqlite3-dev sqlite3 libicu-dev libcli11-dev nlohmann-json3-dev libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zsh fish tmux util-linux procps tzdata
  clang libclang-rt-14-dev
  qt6-base-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev qt6-l10n-tools
  libmd4c-dev
  fonts-dejavu-core fonts-noto-color-emoji desktop-file-utils
  dpkg-dev file lintian xdg-utils
  dbus-daemon dbus-bin libglib2.0-bin
  xvfb xdotool xclip libxcb1-dev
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

# How many compiler runs at once (KORVANE_JOBS, default: one more than the processors, so that
# no processor waits while a run reads its files or writes its output).
korvane_build_jobs() {
  echo "${KORVANE_JOBS:-$(($(nproc) + 1))}"
}

# korvane_build <build-type> <directory> [further cmake arguments...]
# Builds every target, or only those named in KORVANE_TARGETS (separated by spaces),
# with korvane_build_jobs parallel jobs.
korvane_build() {
  local type="$1" dir="$2"
  cmake -S "$KORVANE_ROOT" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="$type" \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache "${@:3}" >/dev/null
  local targets=()
  if [ -n "${KORVANE_TARGETS:-}" ]; then
    read -r -a targets <<<"$KORVANE_TARGETS"
    targets=(--target "${targets[@]}")
  fi
  cmake --build "$dir" -j "$(korvane_build_jobs)" "${targets[@]}"
}

# korvane_sanitizer_build: the build in build/asan that scripts/test runs the suite from, built
# under AddressSanitizer (leaks included) and UndefinedBehaviorSanitizer as a unity build at -O1
# (scripts/test says why); scripts/check-package takes its stand-in of a running instance from
# there. KORVANE_TARGETS limits the targets as for korvane_build.
korvane_sanitizer_build() {
  korvane_build Debug "$KORVANE_ROOT/build/asan" -DKORVANE_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1"
}

# korvane_release_build [further cmake arguments...]
# The Release build in build/release that scripts/run, scripts/shell-snippet and
# scripts/package share, always configured alike so that it is compiled once: Debian's build
# flags (dpkg-buildflags, taken in the repository's root) with immediate binding, installed
# under /usr, without the tests, naming the project's web page (the package's home page and
# the About tab's link). KORVANE_TARGETS limits the targets as for korvane_build.
korvane_release_build() {
  local cppflags cflags cxxflags ldflags
  cppflags=$(cd "$KORVANE_ROOT" && dpkg-buildflags --get CPPFLAGS)
  cflags=$(cd "$KORVANE_ROOT" && dpkg-buildflags --get CFLAGS)
  cxxflags=$(cd "$KORVANE_ROOT" && dpkg-buildflags --get CXXFLAGS)
  ldflags=$(cd "$KORVANE_ROOT" && dpkg-buildflags --get LDFLAGS)
  korvane_build Release "$KORVANE_ROOT/build/release" \
    -DCMAKE_C_FLAGS="$cppflags $cflags" -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" \
    -DCMAKE_C_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags -Wl,-z,now" \
    -DCMAKE_INSTALL_PREFIX=/usr -DKORVANE_BUILD_TESTS=OFF \
    -DKORVANE_WEB_PAGE=https://korvane.org/ "$@"
}
