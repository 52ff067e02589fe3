#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Set-up, build, test and run of JrvBench. Usage: ./dev.sh [-j N] COMMAND [ARGS]
#   deps         install the Debian packages the project needs (only what is missing)
#   build [P]    configure and build preset P (default, release, asan, tsan; default: default)
#   test         build and run every test: the normal build, then under ASan/UBSan and TSan,
#                then build every fuzz target and run each for a few seconds
#   run [ARGS]   build jrvbench and its window module, then start it (the window without arguments)
#   package      release build, then the Debian packages jrvbench and jrvbench-gui (build/release/*.deb)
#   reproducible build the packages twice from the last commit in two fresh folders and compare them
#   install [P]  release build installed into prefix P (default: ~/.local)
#   screenshots [DIR]  build and take a PNG of each page of the window under Xvfb (default: screenshots/)
#   bench        release build, then every benchmark beside its baseline (bench/README.md)
#   fuzz [S]     build the libFuzzer targets and run each for S seconds (default 60)
# -j N (or JOBS=N) sets the parallel jobs of every build and test step (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcjson-dev libasio-dev libcli11-dev
  qt6-base-dev qt6-translations-l10n fonts-wqy-microhei xvfb xauth
  python3-junitparser
  libpcap-dev tcpdump tshark time
  help2man dpkg-dev file binutils
  lintian desktop-file-utils appstream x11-utils bash-completion
  yamllint iproute2 python3-yaml python3-prometheus-client reuse
)

FUZZ_PACKAGES=(clang libclang-rt-14-dev)

JOBS=${JOBS:-}
while [ $# -gt 0 ]; do
  case $1 in
    -j) [ $# -ge 2 ] || { echo "dev.sh: -j needs a number" >&2; exit 2; }; JOBS=$2; shift 2 ;;
    -j*) JOBS=${1#-j}; shift ;;
    *) break ;;
  esac
done
if [ -z "$JOBS" ]; then
  JOBS=$(nproc 2>/dev/null || echo 2)
elif ! [[ $JOBS =~ ^[1-9][0-9]*$ ]]; then
  echo "dev.sh: -j/JOBS must be a positive number, not '$JOBS'" >&2
  exit 2
fi

deps() {
  local missing=()
  for package in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "dev.sh: installing ${missing[*]}" >&2
  # sudo drops the environment, so the setting goes through env: without it
  # some packages (wireshark-common) stop and ask questions.
  local root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "dev.sh: installing needs root or sudo; as root run: apt-get install ${missing[*]}" >&2; exit 1; }
    sudo -n true 2>/dev/null || echo "dev.sh: apt-get needs root to install these packages: sudo asks for your password" >&2
    root=(sudo "${root[@]}")
  fi
  "${root[@]}" apt-get update
  "${root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# build PRESET [CMAKE_OPTION...] [-- TARGET...]: configure, then build all or the targets.
build() {
  local preset=${1:-default} options=() targets=()
  [ $# -gt 0 ] && shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake --preset "$preset" "${options[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build --preset "$preset" -j "$JOBS" --target "${targets[@]}"
  else
    cmake --build --preset "$preset" -j "$JOBS"
  fi
}

run_tests() {
  local preset=$1
  echo "== tests: $preset" >&2
  ctest --preset "$preset" -j "$JOBS"
}

# Builds the libFuzzer targets and runs each for $1 seconds; fails when one
# does not build or stops (a property failed, a crash).
run_fuzzers() {
  local seconds=$1 status=0 target name
  deps "${FUZZ_PACKAGES[@]}"
  build fuzz
  for target in build/fuzz/fuzz/fuzz_*; do
    name=$(basename "$target")
    # Findings land in build/fuzz/findings; the committed seeds stay untouched.
    mkdir -p "build/fuzz/corpus/$name" build/fuzz/findings
    echo "== fuzz: $name for ${seconds}s" >&2
    if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build/fuzz/findings/ \
      "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1; then
      status=1
      tail -n 30 "build/fuzz/$name.log" >&2
    fi
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec)|ERROR|property failed' \
      "build/fuzz/$name.log" || true
  done
  return $status
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  deps) deps ;;
  build) deps; build "${1:-default}" ;;
  test)
    deps
    # Warnings fail the test builds (and so CI).
    build default -DJRV_WERROR=ON
    run_tests default
    build asan -DJRV_WERROR=ON
    run_tests asan
    build tsan -DJRV_WERROR=ON
    run_tests tsan
    run_fuzzers 5
    ;;
  bench)
    deps
    build release
    exec bench/run.sh build/release
    ;;
  run)
    # Build output on standard error: standard output is the program's alone.
    deps >&2
    build default -- jrvbench jrvbench_window >&2
    exec build/default/src/cli/jrvbench "$@"
    ;;
  package)
    deps
    build release
    rm -f build/release/jrvbench*.deb
    # cpack gives the archive members of a .deb the umask's modes.
    (cd build/release && umask 022 && cpack -G DEB)
    cli=$(ls build/release/jrvbench_*.deb)
    gui=$(ls build/release/jrvbench-gui_*.deb 2>/dev/null || true)
    echo "dev.sh: $cli${gui:+ and $gui}; install with: sudo apt install ./$cli${gui:+ ./$gui}" >&2
    ;;
  reproducible)
    deps
    JOBS=$JOBS exec tests/package/check_reproducible.sh .
    ;;
  install)
    prefix=${1:-$HOME/.local}
    deps
    build release
    cmake --install build/release --prefix "$prefix" --strip
    case ":$PATH:" in
      *":$prefix/bin:"*) echo "dev.sh: installed; jrvbench is on PATH" >&2 ;;
      *) echo "dev.sh: installed; add $prefix/bin to PATH, e.g. export PATH=\"$prefix/bin:\$PATH\"" >&2 ;;
    esac
    ;;
  screenshots)
    deps
    build default
    folder=${1:-screenshots}
    xvfb-run -a -s "-screen 0 1600x1000x24" build/default/tests/ui/jrvbench_screenshots "$folder"
    echo "dev.sh: screenshots of the three pages in $folder/" >&2
    ;;
  fuzz) run_fuzzers "${1:-60}" ;;
  *)
    sed -n '3,15p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
