# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Sourced by bench/run.sh (it uses its helpers, start_server among them, which
# gives every server a pipe for its log): `jrvbench serve` on several network
# threads against itself on one and against the bare C epoll server
# (bench/epoll) on as many threads.
# The load is the C load generator (bench/epoll/epoll_ping_fleet) on
# BENCH_LOAD_THREADS threads (default twice the server's), the same for every
# server, so that at 10,000 devices it is never what caps the faster one; the
# servers take turns going first. BENCH_THREADS (default 4) threads;
# BENCH_THREADS_RUNS runs (default 7) of BENCH_FLEET_SECONDS of pinging each,
# connecting apart, at BENCH_THREADS_DEVICES (default "100 1000 10000")
# devices; BENCH_STEADY_SECONDS (default 60) for each of
# BENCH_FLEET_RUNS steady runs of 10,000 devices pinging once a second.
threadsCount=${BENCH_THREADS:-4}
loadThreads=${BENCH_LOAD_THREADS:-$((2 * threadsCount))}
threadsRuns=${BENCH_THREADS_RUNS:-7}
steadySeconds=${BENCH_STEADY_SECONDS:-60}
loadGenerator=$build/bench/epoll/epoll_ping_fleet

# One load run against the started server: "rate answers p99 ticks
# userTicks", or "fault". The ticks are the server's CPU time (all, then user
# alone) from the end of connecting to the last answer, so they compare the
# pings alone.
measure_fleet() {
  local devices=$1 interval=$2 seconds=$3 out
  out=$("$loadGenerator" --host 127.0.0.1 --port "$serverPort" --devices "$devices" --threads "$loadThreads" \
    --ping-interval "$interval" --duration "$seconds" --cpu-of "$serverPid" --json) || { echo fault; return; }
  if ! grep -q '"missing":0,"wrong":0,"dropped":0' <<<"$out"; then echo fault; return; fi
  echo "$(json_number requestsPerSecond <<<"$out")" \
    "$(json_number answers <<<"$out")" \
    "$(json_number p99 <<<"$out")" \
    "$(json_number serverTicks <<<"$out")" \
    "$(json_number serverUserTicks <<<"$out")"
}

# (ticks1 / answers1) / (ticks2 / answers2); nan when either is 0.
per_answer_ratio() {
  awk -v t1="$1" -v a1="$2" -v t2="$3" -v a2="$4" 'BEGIN { if (t2 <= 0 || a1 == 0 || a2 == 0) print "nan"; else printf "%.4g\n", (t1 / a1) / (t2 / a2) }'
}

# "$1" names the server: serve1, serveN or epoll.
run_server() {
  local which=$1 devices=$2 interval=$3 seconds=$4 result
  case "$which" in
    serve1) start_server "$jrvbench" serve --port 0 --threads 1 --max-devices $((devices + 100)) || return ;;
    serveN) start_server "$jrvbench" serve --port 0 --threads "$threadsCount" --max-devices $((devices + 100)) || return ;;
    epoll) start_server "$build/bench/epoll/epoll_ping_server" --port 0 --threads "$threadsCount" --log || return ;;
  esac
  result=$(measure_fleet "$devices" "$interval" "$seconds")
  stop_server
  echo "$result"
}

# Each server and the load generator hold one descriptor per device: both
# raise their soft limit to the hard one, which must leave room (a clean
# machine's hard limit may not; root may raise it here).
descriptors_for() {
  local needed=$(($1 + 200)) hard
  hard=$(ulimit -Hn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt "$needed" ] && ! ulimit -n "$needed" 2>/dev/null; then
    note "skipped threads at $1 devices: the open-file hard limit (ulimit -Hn) is $hard, $needed are needed; raise it"
    return 1
  fi
  [ "$(ulimit -Sn)" = unlimited ] || [ "$(ulimit -Sn)" -ge "$needed" ] || ulimit -Sn "$needed"
}

threads_fleet() {
  if ! has_command serve; then note "skipped threads: jrvbench has no serve"; return; fi
  if [ ! -x "$build/bench/epoll/epoll_ping_server" ] || [ ! -x "$loadGenerator" ]; then
    note "skipped threads: the C epoll server or its load generator was not built"; return
  fi
  local devices run
  for devices in ${BENCH_THREADS_DEVICES:-100 1000 10000}; do
    descriptors_for "$devices" || continue
    local n=() one=() c=() vsOne=() vsC=() cpu=() user=()
    for run in $(seq "$threadsRuns"); do
      local a b e
      if [ $((run % 2)) = 1 ]; then
        a=$(run_server serveN "$devices" 0 "$fleetSeconds"); b=$(run_server serve1 "$devices" 0 "$fleetSeconds")
        e=$(run_server epoll "$devices" 0 "$fleetSeconds")
      else
        e=$(run_server epoll "$devices" 0 "$fleetSeconds"); b=$(run_server serve1 "$devices" 0 "$fleetSeconds")
        a=$(run_server serveN "$devices" 0 "$fleetSeconds")
      fi
      if [ "$a" = fault ] || [ "$b" = fault ] || [ "$e" = fault ] || [ -z "$a" ] || [ -z "$b" ] || [ -z "$e" ]; then
        note "threads, $devices devices: a run had missing or wrong answers or lost devices"; continue
      fi
      read -r ar aa _ at au <<<"$a"; read -r br _ _ _ _ <<<"$b"; read -r er ea _ et eu <<<"$e"
      n+=("$ar"); one+=("$br"); c+=("$er")
      vsOne+=("$(ratio "$ar" "$br")"); vsC+=("$(ratio "$ar" "$er")")
      cpu+=("$(per_answer_ratio "$at" "$aa" "$et" "$ea")")
      user+=("$(per_answer_ratio "$au" "$aa" "$eu" "$ea")")
    done
    [ ${#n[@]} -gt 0 ] || continue
    local label goal="higher is better"
    label="$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$devices") devices"
    [ "$devices" = 1000 ] && goal="goal: at least 3x"
    row "serve --threads $threadsCount, $label" "$(fixed "$(printf '%s\n' "${n[@]}" | median)" 0) req/s" \
      "--threads 1 $(fixed "$(printf '%s\n' "${one[@]}" | median)" 0) req/s" "$(printf '%s\n' "${vsOne[@]}" | median)x" "$goal"
    row "serve --threads $threadsCount, $label" "$(fixed "$(printf '%s\n' "${n[@]}" | median)" 0) req/s" \
      "C epoll server $(fixed "$(printf '%s\n' "${c[@]}" | median)" 0) req/s" "$(printf '%s\n' "${vsC[@]}" | median)x" "goal: at least 0.8x"
    row "serve CPU per answer, $label" "see ratio" "C epoll server, same threads" \
      "$(printf '%s\n' "${cpu[@]}" | median)x" "goal: at most 1.2x"
    row "serve user CPU per answer, $label" "see ratio" "C epoll server, same threads" \
      "$(printf '%s\n' "${user[@]}" | median)x" "the rest is system time"
  done
  # 10,000 devices pinging once a second: the round trip's p99.
  descriptors_for 10000 || return
  local ours=() theirs=() ratios=() run
  for run in $(seq "$fleetRuns"); do
    local a e
    if [ $((run % 2)) = 1 ]; then
      a=$(run_server serveN 10000 1000 "$steadySeconds"); e=$(run_server epoll 10000 1000 "$steadySeconds")
    else
      e=$(run_server epoll 10000 1000 "$steadySeconds"); a=$(run_server serveN 10000 1000 "$steadySeconds")
    fi
    if [ "$a" = fault ] || [ "$e" = fault ] || [ -z "$a" ] || [ -z "$e" ]; then note "steady 10,000: a run had faults"; continue; fi
    read -r _ _ ap _ <<<"$a"; read -r _ _ ep _ <<<"$e"
    ours+=("$ap"); theirs+=("$ep"); ratios+=("$(ratio "$ap" "$ep")")
  done
  [ ${#ours[@]} -gt 0 ] || return
  row "serve p99, 10,000 devices at 1/s, ${steadySeconds} s" "$(fixed "$(printf '%s\n' "${ours[@]}" | median)" 2) ms" \
    "C epoll server $(fixed "$(printf '%s\n' "${theirs[@]}" | median)" 2) ms" "$(printf '%s\n' "${ratios[@]}" | median)x" \
    "goal: at most 1.5x, under 10 ms"
}
