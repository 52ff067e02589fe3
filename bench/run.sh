#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Every benchmark beside its baseline, one table of figures and ratios.
#   bench/run.sh BUILD_DIR
# BUILD_DIR is a release build with the benchmarks (./dev.sh bench makes it).
# Each figure is the median of BENCH_RUNS runs (default 5; BENCH_FLEET_RUNS,
# default 5, for the rows with a server, each BENCH_FLEET_SECONDS long,
# default 5; BENCH_EACH_RUNS, default 3, for decode --each against 10,000
# processes); each ratio is the median of the ratios of single runs, figure
# and baseline measured one right after the other. Output goes through a pipe
# on both sides wherever a program writes it.
set -euo pipefail

build=${1:?usage: bench/run.sh BUILD_DIR}
runs=${BENCH_RUNS:-5}
fleetRuns=${BENCH_FLEET_RUNS:-5}
eachRuns=${BENCH_EACH_RUNS:-3}
fleetSeconds=${BENCH_FLEET_SECONDS:-5}
# BENCH_JRVBENCH: another jrvbench measured with this build's benchmark programs
# (an older commit's, for before-and-after figures).
jrvbench=${BENCH_JRVBENCH:-$build/src/cli/jrvbench}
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
# A number member of one-line JSON (its last occurrence): `json_number answers`.
json_number() { sed -n "s/.*\"$1\":\([0-9.e+-]*\).*/\1/p" | head -1; }
# The p99 of a JSON object member's object: `json_p99 roundTripMs`.
json_p99() { sed -n "s/.*\"$1\":{[^}]*\"p99\":\([0-9.e+-]*\).*/\1/p" | head -1; }
# Microsecond figures as milliseconds with one decimal.
median_ms() { fixed "$(median_of "$@" | awk '{ print $1 / 1000 }')" 1; }
has_command() { "$jrvbench" "$1" --help >/dev/null 2>&1; }
# The subcommand $1 offers the option $2 (the help read whole: grep -q would
# cut the pipe, and pipefail would call that a failure).
has_option() { local help; help=$("$jrvbench" "$1" --help 2>/dev/null) && grep -q -- "$2" <<<"$help"; }

# Google Benchmark, one process per run: the real time (in its unit) of each
# named benchmark, as "name time" lines.
gbench_times() {
  local program=$1 filter=$2
  "$program" --benchmark_filter="$filter" --benchmark_format=csv "${@:3}" 2>/dev/null |
    awk -F, 'NR > 1 && $1 != "" { gsub(/"/, "", $1); print $1, $3 }'
}
pick() { awk -v n="$1" '$1 == n { print $2 }'; }

# --- Hex text on 3 MiB against memcpy of what each pass reads or writes ----
# Rendering writes 15 MiB of text: into a reused string its floor is a memcpy
# of those 15 MiB; a new string per pass (BytesToHexText) also pays for fresh
# pages, shown beside the memcpy of the 3 MiB it reads.
hex_text() {
  local program=$build/bench/codec/codec_bench
  if [ ! -x "$program" ]; then note "skipped hex text: $program was not built"; return; fi
  local to=() into=() from=() copy=() copyText=() toRatio=() intoRatio=() fromRatio=()
  for _ in $(seq "$runs"); do
    local out m mt t a f
    out=$(gbench_times "$program" 'BM_(MemcpyBaseline|MemcpyText|BytesToHexText|AppendHexText|HexTextToBytes)$')
    m=$(pick BM_MemcpyBaseline <<<"$out"); mt=$(pick BM_MemcpyText <<<"$out")
    t=$(pick BM_BytesToHexText <<<"$out"); a=$(pick BM_AppendHexText <<<"$out"); f=$(pick BM_HexTextToBytes <<<"$out")
    copy+=("$m"); copyText+=("$mt"); to+=("$t"); into+=("$a"); from+=("$f")
    toRatio+=("$(ratio "$t" "$m")"); intoRatio+=("$(ratio "$a" "$mt")"); fromRatio+=("$(ratio "$f" "$mt")")
  done
  row "BytesToHexText, 3 MiB, new string" "$(fixed "$(printf '%s\n' "${to[@]}" | median)" 2) ms" \
    "memcpy of 3 MiB $(fixed "$(printf '%s\n' "${copy[@]}" | median)" 3) ms" \
    "$(printf '%s\n' "${toRatio[@]}" | median)x" "time, lower is better"
  row "AppendHexText, 3 MiB, reused string" "$(fixed "$(printf '%s\n' "${into[@]}" | median)" 2) ms" \
    "memcpy of 15 MiB $(fixed "$(printf '%s\n' "${copyText[@]}" | median)" 3) ms" \
    "$(printf '%s\n' "${intoRatio[@]}" | median)x" "time, lower is better"
  row "HexTextToBytes, its 15 MiB text" "$(fixed "$(printf '%s\n' "${from[@]}" | median)" 2) ms" \
    "memcpy of 15 MiB $(fixed "$(printf '%s\n' "${copyText[@]}" | median)" 3) ms" \
    "$(printf '%s\n' "${fromRatio[@]}" | median)x" "time, lower is better"
}

# --- The client's receive path against a plain recv loop -------------------
# BM_ClientReceiveQueued is the debugger page's path: one queued call into a Qt
# event loop per receive (QCoreApplication, no window), the texts rendered
# there. BM_ClientReceive renders them in the notification. The baseline reads
# the same stream with blocking recv in the client's receive size.
client_receive() {
  local program=$build/bench/client/client_receive_bench
  if [ ! -x "$program" ]; then note "skipped client: $program was not built"; return; fi
  local size kind
  for size in 16 4000; do
    for kind in ClientReceiveQueued ClientReceive; do
      local ours=() plain=() ratios=()
      for _ in $(seq "$runs"); do
        local out a b
        out=$(gbench_times "$program" "BM_($kind/$size/|PlainRead/$size/)" --benchmark_min_time=0.2)
        a=$(awk -v k="BM_$kind/$size/real_time" '$1 == k { print $2 }' <<<"$out")
        b=$(awk -v k="BM_PlainRead/$size/" 'index($1, k) == 1 { print $2 }' <<<"$out")
        [ -n "$a" ] && [ -n "$b" ] || continue
        ours+=("$a"); plain+=("$b")
        # Throughput: the plain loop's time over the client's.
        ratios+=("$(ratio "$b" "$a")")
      done
      if [ ${#ours[@]} -eq 0 ]; then note "skipped client $kind/$size: not in $program"; continue; fi
      local goal="throughput, higher is better" label="CCloudClient, $size-byte packets"
      [ "$kind" = ClientReceiveQueued ] && label="$label, queued" && goal="goal: at least $([ "$size" = 16 ] && echo 0.5 || echo 0.85)x"
      row "$label" "$(fixed "$(printf '%s\n' "${ours[@]}" | median)" 2) ms" \
        "plain recv $(fixed "$(printf '%s\n' "${plain[@]}" | median)" 2) ms" \
        "$(printf '%s\n' "${ratios[@]}" | median)x" "$goal"
    done
  done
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
  local ours=() theirs=() ratios=() i
  # Through a pipe, as a user reads it; on /dev/null writing would be free.
  # The same file on both sides; the side that goes first alternates.
  ours_once() { { "$jrvbench" decode <"$hex" || true; } | cat >/dev/null; }
  theirs_once() { basenc --base16 -d <"$hex" | basenc --base16 | cat >/dev/null; }
  for i in $(seq "$runs"); do
    local a b c d e
    if ((i % 2)); then
      a=$(now_ns); ours_once; b=$(now_ns); theirs_once; c=$(now_ns); d=$((b - a)); e=$((c - b))
    else
      a=$(now_ns); theirs_once; b=$(now_ns); ours_once; c=$(now_ns); d=$((c - b)); e=$((b - a))
    fi
    ours+=("$((d / 1000))"); theirs+=("$((e / 1000))"); ratios+=("$(ratio "$d" "$e")")
  done
  row "jrvbench decode, 3 MiB packet, | cat" "$(median_ms "${ours[@]}") ms" \
    "basenc -d | basenc | cat $(median_ms "${theirs[@]}") ms" "$(median_of "${ratios[@]}")x" "goal: at most 1x"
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
  json_number requestsPerSecond <<<"$out"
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

# --- jrvbench fleet against the C load generator, on the same server --------
# Both ping back to back from 1,000 devices against fleet_baseline_server on
# four threads, each with one thread of its own per online core, for the same
# duration with connecting inside it; CPU per request is the user and system
# time of the whole process over its answers. Each round swaps which goes first,
# so a drift of the machine's load favours neither.
fleet_client() {
  local generator=$build/bench/fleet/fleet_load_generator baseline=$build/bench/fleet/fleet_baseline_server
  if ! has_command fleet; then note "skipped fleet client: jrvbench has no fleet command"; return; fi
  if [ ! -x "$generator" ] || [ ! -x "$baseline" ]; then note "skipped fleet client: $generator was not built"; return; fi
  local devices=1000 rates=() theirs=() rateRatios=() cpuRatios=() cpuOurs=() cpuTheirs=() round=0
  # "rate cpu-per-request" of one run of the fleet or of the generator; fails on faults.
  fleet_client_ours() {
    local out
    out=$(/usr/bin/env time -f '%U %S' -o "$work/fleet.time" "$jrvbench" fleet --host 127.0.0.1 --port "$serverPort" \
      --devices "$devices" --ping-interval 0 --connect-first --duration "$fleetSeconds" --json) || return 1
    echo "$(json_number requestsPerSecond <<<"$out") $(fleet_client_cpu "$work/fleet.time" "$out")"
  }
  fleet_client_theirs() {
    local out
    out=$(/usr/bin/env time -f '%U %S' -o "$work/generator.time" "$generator" --host 127.0.0.1 --port "$serverPort" \
      --devices "$devices" --duration "$fleetSeconds") || return 1
    echo "$(json_number requestsPerSecond <<<"$out") $(fleet_client_cpu "$work/generator.time" "$out")"
  }
  fleet_client_cpu() { awk -v n="$(json_number answers <<<"$2")" '{ printf "%.6g", ($1 + $2) * 1e6 / n }' "$1"; }
  start_server "$baseline" --port 0 --threads 4 || return
  for _ in $(seq "$fleetRuns"); do
    local a b
    round=$((round + 1))
    if [ $((round % 2)) = 1 ]; then
      a=$(fleet_client_ours) || { note "fleet client: a run had faults"; continue; }
      b=$(fleet_client_theirs) || { note "fleet client: a generator run had faults"; continue; }
    else
      b=$(fleet_client_theirs) || { note "fleet client: a generator run had faults"; continue; }
      a=$(fleet_client_ours) || { note "fleet client: a run had faults"; continue; }
    fi
    rates+=("${a% *}"); theirs+=("${b% *}"); cpuOurs+=("${a#* }"); cpuTheirs+=("${b#* }")
    rateRatios+=("$(ratio "${a% *}" "${b% *}")"); cpuRatios+=("$(ratio "${a#* }" "${b#* }")")
  done
  stop_server
  [ ${#rates[@]} -gt 0 ] || return
  row "jrvbench fleet, 1,000 devices pinging" "$(fixed "$(printf '%s\n' "${rates[@]}" | median)" 0) req/s" \
    "C load generator $(fixed "$(printf '%s\n' "${theirs[@]}" | median)" 0) req/s" \
    "$(printf '%s\n' "${rateRatios[@]}" | median)x" "goal: at least 0.9x"
  row "jrvbench fleet, CPU per request" "$(fixed "$(printf '%s\n' "${cpuOurs[@]}" | median)" 2) us" \
    "C load generator $(fixed "$(printf '%s\n' "${cpuTheirs[@]}" | median)" 2) us" \
    "$(printf '%s\n' "${cpuRatios[@]}" | median)x" "goal: at most 1.1x"
}

# --- decode --each of 10,000 packets against 10,000 decode processes -------
decode_each() {
  if ! has_option decode --each; then note "skipped decode --each: not offered"; return; fi
  local list=$work/packets.txt i
  # Small packets of every kind a script meets: pings, answers, connects, save data.
  for i in $(seq 2500); do
    printf 'C0 00\n20 02 00 00\n0X10 0X17 0X00 0X03 0X4A 0X52 0X56 0X01 0X40 0X01 0X2C 0X00 0X0A 0X64 0X65 0X76 0X2D 0X30 0X30 0X30 0X30 0X30 0X31 0X00 0X00\n80 10 C0 00 01 37 01 2C 05 00 07 41 42 31 2C 32 3B 33\n'
  done >"$list"
  local ours=() theirs=() ratios=()
  for _ in $(seq "$eachRuns"); do
    local a b c
    a=$(now_ns); { "$jrvbench" decode --each "$list" || true; } | cat >/dev/null; b=$(now_ns)
    while IFS= read -r line; do "$jrvbench" decode "$line" || true; done <"$list" | cat >/dev/null; c=$(now_ns)
    ours+=("$(((b - a) / 1000))"); theirs+=("$(((c - b) / 1000))"); ratios+=("$(ratio $((c - b)) $((b - a)))")
  done
  row "jrvbench decode --each, 10,000 packets" "$(fixed "$(printf '%s\n' "${ours[@]}" | median | awk '{ print $1 / 1000 }')" 1) ms" \
    "10,000 decode $(fixed "$(printf '%s\n' "${theirs[@]}" | median | awk '{ print $1 / 1e6 }')" 2) s" \
    "$(printf '%s\n' "${ratios[@]}" | median)x" "goal: at least 50x faster"
}

# --- send receiving one 50 MB packet: peak memory against the packet --------
send_memory() {
  local server=$build/bench/client/packet_server bytes=50000000
  if [ ! -x "$server" ]; then note "skipped send memory: $server was not built"; return; fi
  if ! has_option send --max-packet; then note "skipped send memory: no --max-packet"; return; fi
  start_server "$server" --port 0 --bytes "$bytes" || return
  local peaks=() ratios=() out
  for _ in $(seq "$runs"); do
    /usr/bin/env time -f '%M' -o "$work/send.time" "$jrvbench" send --host 127.0.0.1 --port "$serverPort" \
      --max-packet 64M --wait 60 C000 | cat >/dev/null || { note "send of the 50 MB packet failed"; continue; }
    peaks+=("$(tail -1 "$work/send.time")")
    ratios+=("$(ratio "$(( $(tail -1 "$work/send.time") * 1024 ))" "$bytes")")
  done
  # Above the default limit of 16 MiB the packet is refused from its length field alone.
  out=$("$jrvbench" send --host 127.0.0.1 --port "$serverPort" --wait 60 C000 2>&1 >/dev/null || true)
  grep -q 'more than --max-packet 16777216' <<<"$out" || note "send: the 50 MB packet was not refused at the default limit: $out"
  stop_server
  [ ${#peaks[@]} -gt 0 ] || return
  row "jrvbench send, one 50 MB packet, | cat" "$(fixed "$(printf '%s\n' "${peaks[@]}" | median | awk '{ print $1 / 1024 }')" 1) MiB peak" \
    "the packet $(fixed "$(awk -v b="$bytes" 'BEGIN { print b / 1048576 }')" 1) MiB" \
    "$(printf '%s\n' "${ratios[@]}" | median)x" "goal: at most 2.5x"
}

# --- send receiving 524,288 16-byte packets into a pipe, against a C reader --
# packet_server sends them as one stream after the ping; line_reader (bench/client)
# connects, cuts the stream and prints the same "< [time] 0X.." lines through stdio.
send_lines() {
  local server=$build/bench/client/packet_server reader=$build/bench/client/line_reader count=524288
  if [ ! -x "$server" ] || [ ! -x "$reader" ]; then note "skipped send lines: packet_server or line_reader was not built"; return; fi
  local usage
  usage=$("$server" --usage 1 2>&1 || true)
  if ! grep -q -- --count <<<"$usage"; then note "skipped send lines: packet_server has no --count"; return; fi
  start_server "$server" --port 0 --bytes 16 --count "$count" || return
  local lines
  lines=$("$jrvbench" send --host 127.0.0.1 --port "$serverPort" --wait 60 C000 | grep -c '^< ' || true)
  [ "$lines" = "$count" ] || note "send lines: $lines received lines, not $count"
  local ours=() theirs=() ratios=()
  for _ in $(seq "$runs"); do
    local a b c
    a=$(now_ns); "$jrvbench" send --host 127.0.0.1 --port "$serverPort" --wait 60 C000 | cat >/dev/null; b=$(now_ns)
    "$reader" "$serverPort" | cat >/dev/null; c=$(now_ns)
    ours+=("$(((b - a) / 1000))"); theirs+=("$(((c - b) / 1000))"); ratios+=("$(ratio $((b - a)) $((c - b)))")
  done
  stop_server
  row "jrvbench send, 524,288 16-byte packets" "$(median_ms "${ours[@]}") ms" "C reader $(median_ms "${theirs[@]}") ms" \
    "$(median_of "${ratios[@]}")x" "goal: at most 1.5x"
}

# --- The window's server page under 1,000 devices pinging once a second -----
# The page in front, offscreen, against `jrvbench serve` with the same fleet
# in the same run (BENCH_WINDOW_RUNS runs, default 3, of BENCH_WINDOW_SECONDS,
# default 30); a click on the device list every 200 ms during the page's run.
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
    s=$(json_p99 roundTripMs <<<"$out"); missing=$(json_number missing <<<"$out")
    [ "${missing:-1}" = 0 ] || note "jrvbench serve under the window's fleet: ${missing:-?} answers missing"
    out=$("$program" "$jrvbench" "$devices" "$seconds" 2>/dev/null) || true
    p=$(json_p99 roundTripMs <<<"$out"); missing=$(json_number missing <<<"$out")
    c=$(json_p99 clickMs <<<"$out")
    [ "${missing:-1}" = 0 ] || note "window server page: ${missing:-?} answers missing"
    [ -n "$p" ] && [ -n "$s" ] || { note "window server page: a run gave no report"; continue; }
    page+=("$p"); served+=("$s"); ratios+=("$(ratio "$p" "$s")"); clicks+=("$c")
  done
  [ ${#page[@]} -gt 0 ] || return
  row "window server page, 1,000 devices 1/s, p99" "$(fixed "$(printf '%s\n' "${page[@]}" | median)" 2) ms" \
    "jrvbench serve p99 $(fixed "$(printf '%s\n' "${served[@]}" | median)" 2) ms" \
    "$(printf '%s\n' "${ratios[@]}" | median)x" "goal: at most 2x, nothing missing"
  row "window server page: a click, p99" "$(fixed "$(printf '%s\n' "${clicks[@]}" | median)" 1) ms" \
    "goal 50 ms" "$(ratio "$(printf '%s\n' "${clicks[@]}" | median)" 50)x" "goal: at most 1x"
}

# --- A keystroke in a log's filter at the window's bound of 200,000 entries -
# bench/ui's LogPanel rows, each keystroke timed to the end of its repaint: the
# slowest of the nine keystrokes (three filters, three kinds of key) against
# the 50 ms goal; and a fleet's batch taken while filtered against unfiltered.
log_filter() {
  local program=$build/bench/ui/ui_bench
  if [ ! -x "$program" ]; then note "skipped log filter: $program was not built"; return; fi
  local worst=() batches=() plain=() ratios=()
  for _ in $(seq "$runs"); do
    local out w b p
    out=$("$program" --benchmark_filter='BM_LogPanel' --benchmark_format=csv 2>/dev/null |
      awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"median_ms\"") col = i; next }
               $1 != "" { gsub(/"/, "", $1); print $1, $col }')
    w=$(awk '/FilterKeystroke/ { print $2 }' <<<"$out" | sort -g | tail -1)
    b=$(awk '/BatchWhileFiltered\/filter:1\// { print $2 }' <<<"$out")
    p=$(awk '/BatchWhileFiltered\/filter:0\// { print $2 }' <<<"$out")
    [ -n "$w" ] && [ -n "$b" ] && [ -n "$p" ] || { note "log filter: a run gave no figures"; continue; }
    worst+=("$w"); batches+=("$b"); plain+=("$p"); ratios+=("$(ratio "$b" "$p")")
  done
  [ ${#worst[@]} -gt 0 ] || return
  row "log filter: slowest keystroke at 200,000" "$(fixed "$(median_of "${worst[@]}")" 1) ms" \
    "goal 50 ms" "$(ratio "$(median_of "${worst[@]}")" 50)x" "goal: at most 1x"
  row "log filtered: a batch of 100 at the bound" "$(fixed "$(median_of "${batches[@]}")" 2) ms" \
    "unfiltered $(fixed "$(median_of "${plain[@]}")" 2) ms" "$(median_of "${ratios[@]}")x" "goal: about 1x (only new ones matched)"
}

# --- The window's peak memory through a 3 MiB paste into the translator -----
# bench/ui/translator_memory: the window offscreen, the translator in front,
# its own peak resident size (VmHWM) from start through a paste of a 3 MiB
# binary save's hex text and ten keystrokes, against the 64 MB goal; beside it
# the paste and the median keystroke, each to the end of its repaint.
translator_memory() {
  local program=$build/bench/ui/translator_memory
  if [ ! -x "$program" ]; then note "skipped translator memory: $program was not built"; return; fi
  local peaks=() pastes=() keys=() out
  for _ in $(seq "$runs"); do
    out=$(QT_QPA_PLATFORM=offscreen "$program" 2>/dev/null) || { note "translator memory: a run failed: $out"; continue; }
    peaks+=("$(json_number peakMB <<<"$out")"); pastes+=("$(json_number pasteMs <<<"$out")")
    keys+=("$(sed -n 's/.*"keystrokeMs":{"median":\([0-9.]*\).*/\1/p' <<<"$out")")
  done
  [ ${#peaks[@]} -gt 0 ] || return
  row "window translator: 3 MiB paste, 10 keys" "$(fixed "$(median_of "${peaks[@]}")" 1) MB peak" \
    "paste $(fixed "$(median_of "${pastes[@]}")" 0) ms, key $(fixed "$(median_of "${keys[@]}")" 0) ms" \
    "$(ratio "$(median_of "${peaks[@]}")" 64)x" "goal: at most 1x of 64 MB; paste 0.5 s, key 100 ms"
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
}

# --- tshark with the JRV dissector against jrvbench read --json --------------
# The same 200 MB capture; tshark dissects every packet with the generated Lua
# dissector and prints one field of each, read gives every listing as JSON.
# For the record: a Lua dissector has no speed goal.
dissector_read() {
  local maker=$build/bench/capture/make_capture
  if [ ! -x "$maker" ]; then note "skipped dissector: $maker was not built"; return; fi
  if ! has_command dissector; then note "skipped dissector: jrvbench has no dissector command"; return; fi
  if ! command -v tshark >/dev/null; then note "skipped dissector: no tshark on this machine"; return; fi
  local capture=$work/fleet.pcap script=$work/jrv.lua
  "$jrvbench" dissector >"$script"
  "$maker" "$capture" 1000 "${BENCH_CAPTURE_MB:-200}"
  local ours=() theirs=() memory=() theirMemory=()
  for _ in $(seq "${BENCH_DISSECTOR_RUNS:-1}"); do
    local a b c
    a=$(now_ns)
    /usr/bin/time -f %M -o "$work/read.mem" "$jrvbench" read --json "$capture" 2>/dev/null | cat >/dev/null || true
    b=$(now_ns)
    /usr/bin/time -f %M -o "$work/tshark.mem" tshark -X "lua_script:$script" -r "$capture" -T fields -e jrv.msg_type \
      2>/dev/null | cat >/dev/null
    c=$(now_ns)
    ours+=("$(((b - a) / 1000000))"); theirs+=("$(((c - b) / 1000000))")
    memory+=("$(tail -1 "$work/read.mem")"); theirMemory+=("$(tail -1 "$work/tshark.mem")")
  done
  local size; size=$(($(stat -c %s "$capture") / 1000000))
  row "tshark + jrv.lua, $size MB capture" "$(fixed "$(median_of "${theirs[@]}" | awk '{ print $1 / 1000 }')" 2) s" \
    "read --json $(fixed "$(median_of "${ours[@]}" | awk '{ print $1 / 1000 }')" 2) s" \
    "$(ratio "$(median_of "${theirs[@]}")" "$(median_of "${ours[@]}")")x" "time, for the record"
  row "tshark + jrv.lua, peak memory" "$(fixed "$(median_of "${theirMemory[@]}" | awk '{ print $1 / 1024 }')" 1) MiB" \
    "read --json $(fixed "$(median_of "${memory[@]}" | awk '{ print $1 / 1024 }')" 1) MiB" \
    "$(ratio "$(median_of "${theirMemory[@]}")" "$(median_of "${memory[@]}")")x" "for the record"
  rm -f "$capture"
}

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

# --- start-up: jrvbench --version against a bare C++ program and true -------
# Process starts alternate within each round (start_timer, bench/startup);
# the ratios are medians of the rounds' ratios.
startup() {
  local timer=$build/bench/startup/start_timer floor=$build/bench/startup/startup_floor
  local trueProgram; trueProgram=$(type -P true)
  if [ ! -x "$timer" ] || [ ! -x "$floor" ]; then note "skipped start-up: bench/startup not built"; return; fi
  local out
  out=$("$timer" "${BENCH_STARTS:-2000}" "$jrvbench" --version -- "$floor" -- "$trueProgram")
  local ours floor_us true_us
  ours=$(awk '$1 == "median_us" && $2 == 0 { print $3 }' <<<"$out")
  floor_us=$(awk '$1 == "median_us" && $2 == 1 { print $3 }' <<<"$out")
  true_us=$(awk '$1 == "median_us" && $2 == 2 { print $3 }' <<<"$out")
  row "jrvbench --version start-up" "$ours us" "C++ printing a line $floor_us us" \
    "$(awk '$1 == "ratio" && $2 == 1 { print $3 }' <<<"$out")x" "goal: at most 1.2x"
  row "jrvbench --version start-up" "$ours us" "true $true_us us" \
    "$(awk '$1 == "ratio" && $2 == 2 { print $3 }' <<<"$out")x" "goal: at most 1.8x"
}

# shellcheck source=bench/server/threads.sh
source "$(dirname "$0")/server/threads.sh"
# shellcheck source=bench/server/idle_memory.sh
source "$(dirname "$0")/server/idle_memory.sh"
# shellcheck source=bench/server/big_saves.sh
source "$(dirname "$0")/server/big_saves.sh"
# shellcheck source=bench/scenario/scenario.sh
source "$(dirname "$0")/scenario/scenario.sh"
# shellcheck source=bench/ui/page_entry.sh
source "$(dirname "$0")/ui/page_entry.sh"

# BENCH_ONLY="decode fleet ..." runs only those rows' functions.
allRows="hex_text client_receive decode decode_each send_memory send_lines small_packets fleet_client fleet threads_fleet
  idle_memory window_fleet scenario_fleet log_filter translator_memory logs capture_read dissector_read long_line big_saves page_entry
  startup"
for rowFunction in ${BENCH_ONLY:-$allRows}; do
  case " $(echo $allRows) " in
    *" $rowFunction "*) "$rowFunction" ;;
    *) note "no benchmark row named $rowFunction" ;;
  esac
done

echo
echo "JrvBench benchmarks, $(date +%Y-%m-%d), $(nproc) cores, medians of $runs runs ($fleetRuns with a server, ${fleetSeconds} s each; $eachRuns for decode --each)"
format_row "benchmark" "figure" "baseline" "ratio" "reading"
printf '%s\n' "${rows[@]}"
for line in "${notes[@]}"; do echo "note: $line"; done
