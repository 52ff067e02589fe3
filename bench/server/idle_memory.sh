# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Sourced by bench/run.sh: the memory an idle device costs a server. Each
# server (`jrvbench serve --threads N` and the C epoll server on as many
# threads) takes BENCH_IDLE_DEVICES devices (default 10,000) of
# epoll_ping_fleet --idle, which connect, have their connect request accepted
# and then say nothing; (VmRSS then - VmRSS before) / devices, BENCH_RUNS
# runs, the servers taking turns going first.
idleDevices=${BENCH_IDLE_DEVICES:-10000}

vm_rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# Bytes per idle device of the server that start_server started.
idle_cost() {
  local before after out=$work/idle.out fleetPid
  before=$(vm_rss_kb "$serverPid")
  : >"$out"
  "$loadGenerator" --host 127.0.0.1 --port "$serverPort" --devices "$idleDevices" --threads "$loadThreads" \
    --idle --duration 60 >"$out" 2>&1 &
  fleetPid=$!
  local deadline=$((SECONDS + 60))
  until grep -q '^connected' "$out"; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$fleetPid" 2>/dev/null; then
      kill "$fleetPid" 2>/dev/null; wait "$fleetPid" 2>/dev/null; echo fault; return
    fi
    sleep 0.05
  done
  sleep 1  # the last connect requests' log lines and answers settle
  after=$(vm_rss_kb "$serverPid")
  kill "$fleetPid" 2>/dev/null; wait "$fleetPid" 2>/dev/null
  echo $(((after - before) * 1024 / idleDevices))
}

idle_server() {
  case "$1" in
    serve) start_server "$jrvbench" serve --port 0 --threads "$threadsCount" --max-devices $((idleDevices + 100)) || return ;;
    epoll) start_server "$build/bench/epoll/epoll_ping_server" --port 0 --threads "$threadsCount" --log || return ;;
  esac
  idle_cost
  stop_server
}

idle_memory() {
  if ! has_command serve; then note "skipped idle memory: jrvbench has no serve"; return; fi
  if [ ! -x "$build/bench/epoll/epoll_ping_server" ] || [ ! -x "$loadGenerator" ]; then
    note "skipped idle memory: the C epoll server or its load generator was not built"; return
  fi
  descriptors_for "$idleDevices" || return
  local run serve=() epoll=() ratios=()
  for run in $(seq "$runs"); do
    local s e
    if [ $((run % 2)) = 1 ]; then s=$(idle_server serve); e=$(idle_server epoll)
    else e=$(idle_server epoll); s=$(idle_server serve); fi
    if [ "$s" = fault ] || [ "$e" = fault ] || [ -z "$s" ] || [ -z "$e" ]; then
      note "idle memory run $run spoiled (serve $s, epoll $e)"; continue
    fi
    serve+=("$s"); epoll+=("$e"); ratios+=("$(ratio "$s" "$e")")
  done
  [ ${#serve[@]} -gt 0 ] || return
  row "serve, memory per idle device" "$(median_of "${serve[@]}") B" \
    "epoll server $(median_of "${epoll[@]}") B" "$(median_of "${ratios[@]}")x" \
    "$idleDevices devices; goal: at most 1.5x and 512 B"
}
