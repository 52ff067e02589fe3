#!/usr/bin/env bash
# Set-up, build, test and run of JrvBench. Usage: ./dev.sh COMMAND [ARGS]
#   deps         install the Debian packages the project needs (only what is missing)
#   build [P]    configure and build preset P (default, release, asan, tsan; default: default)
#   test         build and run every test: the normal build, then under ASan/UBSan and TSan
#   run [ARGS]   build and start jrvbench (the window without arguments)
#   package      release build, then the Debian package (build/release/jrvbench_*.deb)
#   install [P]  release build installed into prefix P (default: ~/.local)
#   screenshots [DIR]  build and take a PNG of each page of the window under Xvfb (default: screenshots/)
#   bench        release build, then every benchmark beside its baseline (bench/README.md)
#   fuzz [S]     build the libFuzzer targets and run each for S seconds (default 60)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libcjson-dev libasio-dev libcli11-dev
  qt6-base-dev qt6-translations-l10n fonts-wqy-microhei xvfb xauth
  python3-junitparser
  libpcap-dev tcpdump tshark time
  help2man dpkg-dev file
  lintian desktop-file-utils appstream x11-utils bash-completion
  iproute2 python3-yaml python3-prometheus-client
)

FUZZ_PACKAGES=(clang libclang-rt-14-dev)

job_count() { nproc 2>/dev/null || echo 2; }

deps() {
  local missing=()
  for package in "${PACKAGES[@]}" "$@"; do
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
  bench)
    deps
    build release
    exec bench/run.sh build/release
    ;;
  run)
    # Build output on standard error: standard output is the program's alone.
    deps >&2
    build default >&2
    exec build/default/src/cli/jrvbench "$@"
    ;;
  package)
    deps
    build release
    (cd build/release && cpack -G DEB)
    echo "dev.sh: $(ls build/release/jrvbench_*.deb); install it with: sudo apt install ./$(ls build/release/jrvbench_*.deb)" >&2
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
  fuzz)
    deps "${FUZZ_PACKAGES[@]}"
    build fuzz
    seconds=${1:-60}
    status=0
    for target in build/fuzz/fuzz/fuzz_*; do
      name=$(basename "$target")
      # Findings land in build/fuzz/findings; the committed seeds stay untouched.
      mkdir -p "build/fuzz/corpus/$name" build/fuzz/findings
      echo "== fuzz: $name for ${seconds}s" >&2
      "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix=build/fuzz/findings/ \
        "build/fuzz/corpus/$name" "fuzz/corpus/$name" >"build/fuzz/$name.log" 2>&1 || status=1
      grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec)|ERROR|property failed' \
        "build/fuzz/$name.log" || true
    done
    exit $status
    ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
    ;;
esac
