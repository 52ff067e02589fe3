# Sourced by bench/run.sh (it uses its helpers, start_server among them, which
# gives every server a pipe for its log): `jrvbench serve` on several network
# threads against itself on one and against the bare C epoll server
# (bench/epoll) on as many threads.
# BENCH_THREADS (default 4) threads; BENCH_STEADY_SECONDS (default 60) for the
# steady run of 10,000 devices pinging once a second.
threadsCount=${BENCH_THREADS:-4}
steadySeconds=${BENCH_STEADY_SECONDS:-60}

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# One fleet run against the started server: "rate answers p99 ticks", or "fault".
measure_fleet() {
  local devices=$1 interval=$2 seconds=$3 before out
  before=$(cpu_ticks "$serverPid")
  out=$("$jrvbench" fleet --host 127.0.0.1 --port "$serverPort" --devices "$devices" --ping-interval "$interval" \
    --connect-first --duration "$seconds" --json) || { echo fault; return; }
  if ! grep -q '"missing":0,"wrong":0' <<<"$out" || ! grep -q '"dropped":0' <<<"$out"; then echo fault; return; fi
  echo "$(json_number requestsPerSecond <<<"$out")" \
    "$(json_number answers <<<"$out")" \
    "$(json_number p99 <<<"$out")" \
    "$(( $(cpu_ticks "$serverPid") - before ))"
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

threads_fleet() {
  if ! has_command fleet || ! has_command serve; then note "skipped threads: jrvbench has no fleet or serve"; return; fi
  if [ ! -x "$build/bench/epoll/epoll_ping_server" ]; then note "skipped threads: the C epoll server was not built"; return; fi
  local devices
  for devices in 100 1000 10000; do
    local n=() one=() c=() vsOne=() vsC=() cpu=()
    for _ in $(seq "$fleetRuns"); do
      local a b e
      a=$(run_server serveN "$devices" 0 "$fleetSeconds"); b=$(run_server serve1 "$devices" 0 "$fleetSeconds")
      e=$(run_server epoll "$devices" 0 "$fleetSeconds")
      if [ "$a" = fault ] || [ "$b" = fault ] || [ "$e" = fault ] || [ -z "$a" ] || [ -z "$b" ] || [ -z "$e" ]; then
        note "threads, $devices devices: a run had missing or wrong answers or lost devices"; continue
      fi
      read -r ar aa _ at <<<"$a"; read -r br _ _ _ <<<"$b"; read -r er ea _ et <<<"$e"
      n+=("$ar"); one+=("$br"); c+=("$er")
      vsOne+=("$(ratio "$ar" "$br")"); vsC+=("$(ratio "$ar" "$er")")
      cpu+=("$(awk -v at="$at" -v aa="$aa" -v et="$et" -v ea="$ea" 'BEGIN { if (et == 0 || aa == 0) print "nan"; else printf "%.4g\n", (at / aa) / (et / ea) }')")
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
  done
  # 10,000 devices pinging once a second: the round trip's p99.
  local ours=() theirs=() ratios=()
  for _ in $(seq "$fleetRuns"); do
    local a e
    a=$(run_server serveN 10000 1000 "$steadySeconds"); e=$(run_server epoll 10000 1000 "$steadySeconds")
    if [ "$a" = fault ] || [ "$e" = fault ] || [ -z "$a" ] || [ -z "$e" ]; then note "steady 10,000: a run had faults"; continue; fi
    read -r _ _ ap _ <<<"$a"; read -r _ _ ep _ <<<"$e"
    ours+=("$ap"); theirs+=("$ep"); ratios+=("$(ratio "$ap" "$ep")")
  done
  [ ${#ours[@]} -gt 0 ] || return
  row "serve p99, 10,000 devices at 1/s, ${steadySeconds} s" "$(fixed "$(printf '%s\n' "${ours[@]}" | median)" 2) ms" \
    "C epoll server $(fixed "$(printf '%s\n' "${theirs[@]}" | median)" 2) ms" "$(printf '%s\n' "${ratios[@]}" | median)x" \
    "goal: at most 1.5x, under 10 ms"
}
