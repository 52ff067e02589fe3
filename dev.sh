#!/usr/bin/env bash
# Set-up, build, test and run of JrvBench. Usage: ./dev.sh COMMAND [ARGS]
#   deps         install the Debian packages the project needs (only what is missing)
#   build [P]    configure and build preset P (default, release, asan, tsan; default: default)
#   test         build and run every test: the normal build, then under ASan/UBSan and TSan
#   run [ARGS]   build and start jrvbench (the window without arguments)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcjson-dev libasio-dev libcli11-dev
  qt6-base-dev fonts-wqy-microhei xvfb
)

job_count() { nproc 2>/dev/null || echo 2; }

deps() {
  local missing=()
  for package in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "dev.sh: installing ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
  local preset=${1:-default}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(job_count)"
}

run_tests() {
  local preset=$1
  echo "== tests: $preset" >&2
  ctest --preset "$preset" -j "$(job_count)"
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  deps) deps ;;
  build) deps; build "${1:-default}" ;;
  test)
    deps
    build default
    run_tests default
    build asan
    run_tests asan
    build tsan
    run_tests tsan
    ;;
  run)
    deps
    build default
    exec build/default/src/cli/jrvbench "$@"
    ;;
  *)
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
