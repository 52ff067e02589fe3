#!/usr/bin/env bash
# Every benchmark beside its baseline, one table of figures and ratios.
#   bench/run.sh BUILD_DIR
# BUILD_DIR is a release build with the benchmarks (./dev.sh bench makes it).
# Each figure is the median of BENCH_RUNS runs (default 5; BENCH_FLEET_RUNS,
# default 3, for the server under the fleet, each BENCH_FLEET_SECONDS long,
# default 5); each ratio is the median of the ratios of single runs, figure
# and baseline measured one right after the other.
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
runs=${BENCH_RUNS:-5}
fleetRuns=${BENCH_FLEET_RUNS:-3}
fleetSeconds=${BENCH_FLEET_SECONDS:-5}
jrvbench=$build/src/cli/jrvbench
work=$(mktemp -d)
serverPid=
serverPort=
cleanup() {
  [ -n "$serverPid" ] && kill "$serverPid" 2>/dev/null && wait "$serverPid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

rows=()
notes=()
note() { notes+=("$1"); echo "bench: $1" >&2; }
format_row() { printf '%-40s %14s %32s %8s  %s\n' "$@"; }
row() { rows+=("$(format_row "$@")"); }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "nan"; else printf "%.4g\n", a / b }'; }
fixed() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%.*f", d, v }'; }
now_ns() { date +%s%N; }
median_of() { printf '%s\n' "$@" | median; }
# Microsecond figures as milliseconds with one decimal.
median_ms() { fixed "$(median_of "$@" | awk '{ print $1 / 1000 }')" 1; }
has_command() { "$jrvbench" "$1" --help >/dev/null 2>&1; }

# Google Benchmark, one process per run: the real time (in its unit) of each
# named benchmark, as "name time" lines.
gbench_times() {
  local program=$1 filter=$2
  "$program" --benchmark_filter="$filter" --benchmark_format=csv "${@:3}" 2>/dev/null |
    awk -F, 'NR > 1 && $1 != "" { gsub(/"/, "", $1); print $1, $3 }'
}
pick() { awk -v n="$1" '$1 == n { print $2 }'; }

# --- Hex text on 3 MiB against memcpy -------------------------------------
hex_text() {
  local program=$build/bench/codec/codec_bench
  if [ ! -x "$program" ]; then note "skipped hex text: $program was not built"; return; fi
  local to=() from=() copy=() toRatio=() fromRatio=()
  for _ in $(seq "$runs"); do
    local out m t f
    out=$(gbench_times "$program" 'BM_(MemcpyBaseline|BytesToHexText|HexTextToBytes)$')
    m=$(pick BM_MemcpyBaseline <<<"$out"); t=$(pick BM_BytesToHexText <<<"$out"); f=$(pick BM_HexTextToBytes <<<"$out")
    copy+=("$m"); to+=("$t"); from+=("$f")
    toRatio+=("$(ratio "$t" "$m")"); fromRatio+=("$(ratio "$f" "$m")")
  done
  local m; m=$(printf '%s\n' "${copy[@]}" | median)
  row "BytesToHexText, 3 MiB" "$(fixed "$(printf '%s\n' "${to[@]}" | median)" 2) ms" \
    "memcpy of 3 MiB $(fixed "$m" 3) ms" "$(printf '%s\n' "${toRatio[@]}" | median)x" "time, lower is better"
  row "HexTextToBytes, its 15 MiB text" "$(fixed "$(printf '%s\n' "${from[@]}" | median)" 2) ms" \
    "memcpy of 3 MiB $(fixed "$m" 3) ms" "$(printf '%s\n' "${fromRatio[@]}" | median)x" "time, lower is better"
}

# --- jrvbench decode of a 3 MiB binary save data against basenc ------------
# The packet: save data type 2 without device ID or message number, a short
# description and 3 MiB of data, as plain upper-case hex digits (the text both
# sides read).
make_packet_hex() {
  local description='{"ds_id":"bench"}' n=3145728
  local remaining=$((1 + 1 + 2 + ${#description} + 4 + n))
  {
    printf '\x80'
    local value=$remaining byte
    while :; do
      byte=$((value & 0x7F)); value=$((value >> 7))
      [ "$value" -gt 0 ] && byte=$((byte | 0x80))
      printf "\\x$(printf %02x "$byte")"
      [ "$value" -gt 0 ] || break
    done
    printf '\x00\x02\x00'"\\x$(printf %02x ${#description})"
    printf '%s' "$description"
    printf '\x00\x30\x00\x00'
    (seq 1 1000000 || true) | head -c "$n"
  } | basenc --base16 -w0
}

decode() {
  if ! has_command decode; then note "skipped decode: jrvbench has no decode command"; return; fi
  if ! command -v basenc >/dev/null; then note "skipped decode: no basenc (coreutils) on this machine"; return; fi
  local hex=$work/packet.hex
  make_packet_hex >"$hex"
  if ! "$jrvbench" decode <"$hex" >/dev/null; then note "decode of the 3 MiB packet reported a fault"; fi
  local ours=() theirs=() ratios=()
  for _ in $(seq "$runs"); do
    local a b c
    a=$(now_ns); "$jrvbench" decode <"$hex" >/dev/null || true; b=$(now_ns)
    basenc --base16 -d <"$hex" | basenc --base16 >/dev/null; c=$(now_ns)
    ours+=("$(((b - a) / 1000))"); theirs+=("$(((c - b) / 1000))")
    ratios+=("$(ratio $((b - a)) $((c - b)))")
  done
  row "jrvbench decode, 3 MiB packet as hex" "$(median_ms "${ours[@]}") ms" \
    "basenc -d | basenc $(median_ms "${theirs[@]}") ms" "$(median_of "${ratios[@]}")x" "goal: at most 1x"
}

# --- The analysis of small device packets against their hex text ----------
small_packets() {
  local program=$build/bench/analyser/analyser_bench
  if [ ! -x "$program" ]; then note "skipped small packets: $program was not built"; return; fi
  local listed=() hex=() ratios=()
  for _ in $(seq "$runs"); do
    local out l h
    out=$(gbench_times "$program" 'BM_(ListSmallDevicePackets|HexTextSmallDevicePackets)$')
    l=$(pick BM_ListSmallDevicePackets <<<"$out"); h=$(pick BM_HexTextSmallDevicePackets <<<"$out")
    listed+=("$l"); hex+=("$h"); ratios+=("$(ratio "$l" "$h")")
  done
  row "listing of 4 small device packets" "$(fixed "$(printf '%s\n' "${listed[@]}" | median)" 2) us" \
    "their hex text $(fixed "$(printf '%s\n' "${hex[@]}" | median)" 2) us" \
    "$(printf '%s\n' "${ratios[@]}" | median)x" "time, lower is better"
}

# --- The simulated server under the fleet, against the baseline server -----
# Starts the server in the background (not in a subshell, so stop_server
# knows it) and sets serverPort.
# Its standard output goes into a pipe that is read and thrown away (the
# output path a logging server is measured on).
start_server() {
  local log=$work/server.err fifo=$work/server.out
  : >"$log"
  rm -f "$fifo"
  mkfifo "$fifo"
  cat "$fifo" >/dev/null &
  "$@" </dev/null >"$fifo" 2>"$log" &
  serverPid=$!
  local deadline=$((SECONDS + 10))
  until grep -q 'listening on' "$log"; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$serverPid" 2>/dev/null; then
      note "server did not start: $* ($(cat "$log"))"; serverPid=; return 1
    fi
    sleep 0.05
  done
  serverPort=$(sed -n 's/.*listening on .*:\([0-9]*\)$/\1/p' "$log" | head -1)
}
stop_server() {
  kill -INT "$serverPid" 2>/dev/null || true
  wait "$serverPid" 2>/dev/null || true
  serverPid=
}
# Answers per second of one fleet run against the server on the port; "fault"
# when anything was missing, wrong, refused or dropped.
fleet_rate() {
  local out
  out=$("$jrvbench" fleet --host 127.0.0.1 --port "$1" --devices "$2" --ping-interval 0 --connect-first \
    --duration "$fleetSeconds" --json) || { echo fault; return; }
  sed -n 's/.*"requestsPerSecond":\([0-9.e+]*\).*/\1/p' <<<"$out"
}

fleet() {
  local baseline=$build/bench/fleet/fleet_baseline_server
  if ! has_command fleet; then note "skipped server under fleet: jrvbench has no fleet command"; return; fi
  if ! has_command serve; then note "skipped server under fleet: jrvbench has no serve command"; return; fi
  if [ ! -x "$baseline" ]; then note "skipped server under fleet: $baseline was not built"; return; fi
  local devices
  for devices in 1 100 1000 10000; do
    local ours=() theirs=() ratios=() a b
    for _ in $(seq "$fleetRuns"); do
      start_server "$baseline" --port 0 || return
      b=$(fleet_rate "$serverPort" "$devices"); stop_server
      start_server "$jrvbench" serve --port 0 --threads 1 --max-devices $((devices + 100)) || return
      a=$(fleet_rate "$serverPort" "$devices"); stop_server
      if [ "$a" = fault ] || [ "$b" = fault ]; then note "fleet of $devices: a run had missing or wrong answers or lost devices"; continue; fi
      if [ "$(ratio "$a" 1)" = 0 ] || [ "$(ratio "$b" 1)" = 0 ]; then note "fleet of $devices: no answers within the run (connecting took it all; raise BENCH_FLEET_SECONDS)"; continue; fi
      ours+=("$a"); theirs+=("$b"); ratios+=("$(ratio "$a" "$b")")
    done
    [ ${#ours[@]} -gt 0 ] || continue
    local goal="throughput, higher is better"
    [ "$devices" = 1000 ] && goal="goal: at least 0.5x"
    local label
    label="$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$devices") devices"
    [ "$devices" = 1 ] && label="1 device"
    row "jrvbench serve, $label pinging" "$(fixed "$(printf '%s\n' "${ours[@]}" | median)" 0) req/s" \
      "baseline server $(fixed "$(printf '%s\n' "${theirs[@]}" | median)" 0) req/s" \
      "$(printf '%s\n' "${ratios[@]}" | median)x" "$goal"
  done
}

# --- The window's server page under 1,000 devices pinging once a second -----
# The page in front, offscreen, against `jrvbench serve` with the same fleet
# in the same run (BENCH_WINDOW_RUNS runs, default 3, of BENCH_WINDOW_SECONDS,
# default 30); a click on the device list every 200 ms during the page's run.
json_number() { sed -n "s/.*\"$1\":\([0-9.e+-]*\).*/\1/p" | head -1; }
# The p99 of a JSON object member's object: `json_p99 round_trip_ms`.
json_p99() { sed -n "s/.*\"$1\":{[^}]*\"p99\":\([0-9.e+-]*\).*/\1/p" | head -1; }
window_fleet() {
  local program=$build/bench/ui/server_page_fleet
  if [ ! -x "$program" ]; then note "skipped window server page: $program was not built"; return; fi
  if ! has_command fleet; then note "skipped window server page: jrvbench has no fleet command"; return; fi
  local seconds=${BENCH_WINDOW_SECONDS:-30} devices=1000
  local page=() served=() ratios=() clicks=() out p s c missing
  for _ in $(seq "${BENCH_WINDOW_RUNS:-3}"); do
    start_server "$jrvbench" serve --port 0 || return
    out=$("$jrvbench" fleet --host 127.0.0.1 --port "$serverPort" --devices "$devices" --duration "$seconds" --json) || true
    stop_server
    s=$(json_p99 round_trip_ms <<<"$out"); missing=$(json_number missing <<<"$out")
    [ "${missing:-1}" = 0 ] || note "jrvbench serve under the window's fleet: ${missing:-?} answers missing"
    out=$("$program" "$jrvbench" "$devices" "$seconds" 2>/dev/null) || true
    p=$(json_p99 round_trip_ms <<<"$out"); missing=$(json_number missing <<<"$out")
    c=$(json_p99 click_ms <<<"$out")
    [ "${missing:-1}" = 0 ] || note "window server page: ${missing:-?} answers missing"
    [ -n "$p" ] && [ -n "$s" ] || { note "window server page: a run gave no report"; continue; }
    page+=("$p"); served+=("$s"); ratios+=("$(ratio "$p" "$s")"); clicks+=("$c")
  done
  [ ${#page[@]} -gt 0 ] || return
  row "window server page, 1,000 devices 1/s, p99" "$(fixed "$(printf '%s
' "${page[@]}" | median)" 2) ms" \
    "jrvbench serve p99 $(fixed "$(printf '%s
' "${served[@]}" | median)" 2) ms" \
    "$(printf '%s\n' "${ratios[@]}" | median)x" "goal: at most 2x, nothing missing"
  row "window server page: a click, p99" "$(fixed "$(printf '%s
' "${clicks[@]}" | median)" 1) ms" \
    "goal 50 ms" "$(ratio "$(printf '%s
' "${clicks[@]}" | median)" 50)x" "goal: at most 1x"
}

# --- One more log entry at 1,000,000 entries against 1,000 -----------------
logs() {
  local program=$build/bench/logs/log_entry_bench
  if [ ! -x "$program" ]; then note "skipped logs: $program was not built"; return; fi
  local log
  for log in TrafficLog ServerLog; do
    local small=() large=() ratios=()
    for _ in $(seq "$runs"); do
      local out s l
      out=$(gbench_times "$program" "BM_${log}Entry/" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
      s=$(pick "BM_${log}Entry/1000/iterations:1000_median" <<<"$out")
      l=$(pick "BM_${log}Entry/1000000/iterations:1000_median" <<<"$out")
      small+=("$s"); large+=("$l"); ratios+=("$(ratio "$l" "$s")")
    done
    row "C$log: one more entry at 1,000,000" "$(fixed "$(printf '%s\n' "${large[@]}" | median)" 0) ns" \
      "at 1,000 entries $(fixed "$(printf '%s\n' "${small[@]}" | median)" 0) ns" \
      "$(printf '%s\n' "${ratios[@]}" | median)x" "goal: about 1x (noise)"
  done
}

# --- jrvbench read --json of a 200 MB capture against tshark ----------------
# The capture: 1,000 devices on Ethernet pinging and saving data with the
# server's answers (bench/capture/make_capture). tshark only prints each
# segment's payload: no reassembly, no JRV analysis. Both write into a pipe.
capture_read() {
  local maker=$build/bench/capture/make_capture
  if [ ! -x "$maker" ]; then note "skipped read: $maker was not built"; return; fi
  if ! has_command read; then note "skipped read: jrvbench has no read command"; return; fi
  if ! command -v tshark >/dev/null; then note "skipped read: no tshark on this machine"; return; fi
  local capture=$work/fleet.pcap
  "$maker" "$capture" 1000 "${BENCH_CAPTURE_MB:-200}"
  local ours=() theirs=() ratios=() memory=() theirMemory=()
  for _ in $(seq "${BENCH_CAPTURE_RUNS:-3}"); do
    local a b c
    a=$(now_ns)
    /usr/bin/time -f %M -o "$work/read.mem" "$jrvbench" read --json "$capture" 2>/dev/null | cat >/dev/null || true
    b=$(now_ns)
    /usr/bin/time -f %M -o "$work/tshark.mem" tshark -r "$capture" -T fields -e tcp.payload 2>/dev/null | cat >/dev/null
    c=$(now_ns)
    ours+=("$(((b - a) / 1000000))"); theirs+=("$(((c - b) / 1000000))")
    ratios+=("$(ratio $((c - b)) $((b - a)))")
    memory+=("$(tail -1 "$work/read.mem")"); theirMemory+=("$(tail -1 "$work/tshark.mem")")
  done
  local size; size=$(($(stat -c %s "$capture") / 1000000))
  row "jrvbench read --json, $size MB capture" "$(fixed "$(printf '%s\n' "${ours[@]}" | median | awk '{ print $1 / 1000 }')" 2) s" \
    "tshark -T fields $(fixed "$(printf '%s\n' "${theirs[@]}" | median | awk '{ print $1 / 1000 }')" 2) s" \
    "$(printf '%s\n' "${ratios[@]}" | median)x" "speed-up, goal: at least 3x"
  row "jrvbench read --json, peak memory" "$(fixed "$(printf '%s\n' "${memory[@]}" | median | awk '{ print $1 / 1024 }')" 1) MiB" \
    "tshark $(fixed "$(printf '%s\n' "${theirMemory[@]}" | median | awk '{ print $1 / 1024 }')" 1) MiB" \
    "$(ratio "$(printf '%s\n' "${memory[@]}" | median)" "$(printf '%s\n' "${theirMemory[@]}" | median)")x" "goal: under 100 MiB"
  rm -f "$capture"
  # Memory must not grow with the file: many short connections, each closed.
  local short=$work/short.pcap shortMb=${BENCH_SHORT_MB:-1000}
  "$maker" "$short" 1000 "$shortMb" short
  /usr/bin/time -f %M -o "$work/short.mem" "$jrvbench" read --json "$short" 2>"$work/short.err" | cat >/dev/null || true
  local connections; connections=$(sed -n 's/^流: \([0-9]*\).*/\1/p' "$work/short.err")
  row "read --json, $shortMb MB of $connections connections" "$(fixed "$(tail -1 "$work/short.mem" | awk '{ print $1 / 1024 }')" 1) MiB" \
    "the 200 MB capture $(fixed "$(printf '%s\n' "${memory[@]}" | median | awk '{ print $1 / 1024 }')" 1) MiB" \
    "$(ratio "$(tail -1 "$work/short.mem")" "$(printf '%s\n' "${memory[@]}" | median)")x" "peak memory, goal: bounded"
  rm -f "$short"

# --- serve skipping a 160 MiB command line against a 16 MiB one -------------
# Linear time: ten times the line, about ten times the time.
long_line() {
  if ! "$jrvbench" serve --help 2>/dev/null | grep -q -- --no-commands; then
    note "skipped long line: jrvbench serve has no line limit"; return
  fi
  local size
  for size in 16 160; do
    { head -c "$((size << 20))" /dev/zero | tr '\0' x; printf '\nquit\n'; } >"$work/line$size"
  done
  local small=() large=() ratios=()
  for _ in $(seq "$runs"); do
    local a b c
    a=$(now_ns); cat "$work/line16" | "$jrvbench" serve --bind 127.0.0.1 --port 0 2>&1 | cat >/dev/null; b=$(now_ns)
    cat "$work/line160" | "$jrvbench" serve --bind 127.0.0.1 --port 0 2>&1 | cat >/dev/null; c=$(now_ns)
    small+=("$(((b - a) / 1000))"); large+=("$(((c - b) / 1000))")
    ratios+=("$(ratio $((c - b)) $((b - a)))")
  done
  row "jrvbench serve, a 160 MiB command line" "$(median_ms "${large[@]}") ms" \
    "a 16 MiB line $(median_ms "${small[@]}") ms" "$(median_of "${ratios[@]}")x" "goal: at most 10x (linear)"
}

# shellcheck source=bench/server/threads.sh
source "$(dirname "$0")/server/threads.sh"
# shellcheck source=bench/scenario/scenario.sh
source "$(dirname "$0")/scenario/scenario.sh"

hex_text
decode
small_packets
fleet
threads_fleet
window_fleet
scenario_fleet
logs
capture_read
long_line

echo
echo "JrvBench benchmarks, $(date +%Y-%m-%d), $(nproc) cores, medians of $runs runs ($fleetRuns for the fleet, ${fleetSeconds} s each)"
format_row "benchmark" "figure" "baseline" "ratio" "reading"
printf '%s\n' "${rows[@]}"
for line in "${notes[@]}"; do echo "note: $line"; done
