# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Sourced by bench/run.sh (it uses its helpers, start_server among them): the
# round trips of a small pinging fleet while one device sends 16 MiB saves
# back to back (bench/server/save_sender), against the same fleet alone, each
# on a fresh `jrvbench serve --threads 1`, so the saves and the fleet share
# one network thread. A save's entry (about 84 MB of listing) must be written
# before any entry behind it, and each entry before its answer: the time to
# write that many bytes into the same kind of pipe to the same reader
# (bench/server/pipe_floor) is the floor under the others' delay.
bigSavesDevices=${BENCH_BIG_SAVES_DEVICES:-20}
bigSavesInterval=${BENCH_BIG_SAVES_INTERVAL:-10}
bigSavesSavers=${BENCH_BIG_SAVES_SAVERS:-20}

# The size of one save's log entry: its listing as the server writes it.
big_save_entry_bytes() {
  "$build/bench/server/save_sender" --hex | "$jrvbench" decode --device --crlf | wc -c
}
# Milliseconds to write $1 bytes into a pipe read by cat, as start_server's.
pipe_floor_ms() {
  local fifo=$work/floor.out
  rm -f "$fifo"; mkfifo "$fifo"
  cat "$fifo" >/dev/null &
  local reader=$!
  "$build/bench/server/pipe_floor" --bytes "$1" >"$fifo" 2>"$work/floor.json" || : >"$work/floor.json"
  wait "$reader" || true
  json_number writeMs <"$work/floor.json"
}

json_trip() { sed -n "s/.*\"roundTripMs\":{[^}]*\"$1\":\([0-9.e+-]*\).*/\1/p" | head -1; }

# The peak resident size (VmHWM) of the running server, in MB.
server_peak_mb() { awk '/^VmHWM/ { printf "%.0f", $2 / 1024 }' "/proc/$serverPid/status" 2>/dev/null; }
server_peak_kb() { awk '/^VmHWM/ { print $2 }' "/proc/$serverPid/status" 2>/dev/null; }

# One run: "p99 max saves peakMB", or "fault"; with "$1" = big, "$2" savers
# (default 1) run beside the fleet; the other arguments go to serve.
big_saves_run() {
  local out saves=0 pids=() kind=$1 savers=${2:-1} i
  shift; [ $# -gt 0 ] && shift
  start_server "$jrvbench" serve --port 0 --threads 1 "$@" || { echo fault; return; }
  if [ "$kind" = big ]; then
    for i in $(seq "$savers"); do
      "$build/bench/server/save_sender" --port "$serverPort" --duration "$fleetSeconds" >"$work/saver$i.json" &
      pids+=($!)
    done
  fi
  out=$("$jrvbench" fleet --host 127.0.0.1 --port "$serverPort" --devices "$bigSavesDevices" \
    --ping-interval "$bigSavesInterval" --connect-first --duration "$fleetSeconds" --json) || out=
  for i in "${!pids[@]}"; do
    # One saver's fault spoils the run; of many, a device closed at the budget only counts fewer saves.
    wait "${pids[$i]}" || [ "$savers" -gt 1 ] || out=
    saves=$((saves + $(json_number answered <"$work/saver$((i + 1)).json")))
  done
  local peak; peak=$(server_peak_mb)
  stop_server
  if [ -z "$out" ] || ! grep -q '"missing":0,"wrong":0' <<<"$out" || ! grep -q '"dropped":0' <<<"$out"; then
    echo fault; return
  fi
  echo "$(json_trip p99 <<<"$out") $(json_trip max <<<"$out") $saves ${peak:-0}"
}

big_saves() {
  if ! has_command fleet || ! has_command serve; then note "skipped big saves: jrvbench has no fleet or serve"; return; fi
  if [ ! -x "$build/bench/server/save_sender" ] || [ ! -x "$build/bench/server/pipe_floor" ]; then
    note "skipped big saves: save_sender or pipe_floor was not built"; return
  fi
  local p99=() max=() aloneP99=() aloneMax=() p99Ratios=() maxRatios=() saves=() floors=() floorRatios=()
  local entryBytes
  entryBytes=$(big_save_entry_bytes)
  for _ in $(seq "$fleetRuns"); do
    local a b f
    a=$(big_saves_run big); f=$(pipe_floor_ms "$entryBytes"); b=$(big_saves_run alone)
    if [ "$a" = fault ] || [ "$b" = fault ] || [ -z "$f" ]; then
      note "big saves: a run had missing or wrong answers"; continue
    fi
    read -r ap am as <<<"$a"; read -r bp bm _ <<<"$b"
    p99+=("$ap"); max+=("$am"); saves+=("$as"); aloneP99+=("$bp"); aloneMax+=("$bm"); floors+=("$f")
    p99Ratios+=("$(ratio "$ap" "$bp")"); maxRatios+=("$(ratio "$am" "$bm")"); floorRatios+=("$(ratio "$am" "$f")")
  done
  [ ${#p99[@]} -gt 0 ] || return
  local label="$bigSavesDevices devices beside 16 MiB saves"
  row "serve p99, $label" "$(fixed "$(median_of "${p99[@]}")" 2) ms" \
    "fleet alone $(fixed "$(median_of "${aloneP99[@]}")" 2) ms" "$(median_of "${p99Ratios[@]}")x" \
    "$(median_of "${saves[@]}") saves answered per run"
  row "serve max, $label" "$(fixed "$(median_of "${max[@]}")" 2) ms" \
    "fleet alone $(fixed "$(median_of "${aloneMax[@]}")" 2) ms" "$(median_of "${maxRatios[@]}")x" "lower is better"
  row "serve max, $label" "$(fixed "$(median_of "${max[@]}")" 2) ms" \
    "one entry into the pipe $(fixed "$(median_of "${floors[@]}")" 2) ms" "$(median_of "${floorRatios[@]}")x" \
    "$entryBytes B entry; 1x = only the log's reader"
  big_saves_bounded
  big_save_cost
}

# One saver alone, its 16 MiB saves handled one at a time: how much the
# server's peak resident size grows, in packets (goal: at most 3).
big_save_cost() {
  local costs=() before after
  local packetKb; packetKb=$(awk 'BEGIN { print (16 * 1048576 - 64) / 1024 }')
  for _ in $(seq "$fleetRuns"); do
    start_server "$jrvbench" serve --port 0 --threads 1 || continue
    before=$(server_peak_kb)
    if ! "$build/bench/server/save_sender" --port "$serverPort" --duration 2 >"$work/cost.json" ||
      [ "$(json_number answered <"$work/cost.json")" = 0 ]; then
      stop_server; note "big saves, one saver: no save answered"; continue
    fi
    after=$(server_peak_kb)
    stop_server
    costs+=("$(ratio "$((after - before))" "$packetKb")")
  done
  [ ${#costs[@]} -gt 0 ] || return 0
  row "serve peak RSS growth, one 16 MiB saver" "$(median_of "${costs[@]}")x" "-" "-" \
    "packet sizes; goal: at most 3x"
}

# With --log-data-limit 4096 a save's entry is small: the others' max round
# trip against the fleet alone. And 20 savers at once: the server's peak
# resident size under its budget (256 MiB by default) and the others' p99.
big_saves_bounded() {
  local max=() aloneMax=() maxRatios=() p99=() aloneP99=() p99Ratios=() peaks=() saves=()
  for _ in $(seq "$fleetRuns"); do
    local a b m
    a=$(big_saves_run big 1 --log-data-limit 4096); b=$(big_saves_run alone)
    m=$(big_saves_run big "$bigSavesSavers")
    if [ "$a" = fault ] || [ "$b" = fault ] || [ "$m" = fault ]; then
      note "big saves, bounded: a run had missing or wrong answers"; continue
    fi
    read -r _ am _ _ <<<"$a"; read -r bp bm _ _ <<<"$b"; read -r mp _ ms mpeak <<<"$m"
    max+=("$am"); aloneMax+=("$bm"); maxRatios+=("$(ratio "$am" "$bm")")
    p99+=("$mp"); aloneP99+=("$bp"); p99Ratios+=("$(ratio "$mp" "$bp")"); peaks+=("$mpeak"); saves+=("$ms")
  done
  [ ${#max[@]} -gt 0 ] || return 0
  row "serve max, $bigSavesDevices devices, --log-data-limit 4096" "$(fixed "$(median_of "${max[@]}")" 2) ms" \
    "fleet alone $(fixed "$(median_of "${aloneMax[@]}")" 2) ms" "$(median_of "${maxRatios[@]}")x" \
    "goal: at most 3x and 20 ms"
  row "serve peak RSS, $bigSavesSavers savers of 16 MiB at once" "$(median_of "${peaks[@]}") MB" "-" "-" \
    "goal: at most 400 MB; $(median_of "${saves[@]}") saves answered per run"
  row "serve p99, $bigSavesDevices devices beside $bigSavesSavers savers" "$(fixed "$(median_of "${p99[@]}")" 2) ms" \
    "fleet alone $(fixed "$(median_of "${aloneP99[@]}")" 2) ms" "$(median_of "${p99Ratios[@]}")x" "lower is better"
}
