# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Sourced by bench/run.sh after bench/server/threads.sh (it uses their
# helpers): `jrvbench serve` with a scenario of 20 rules loaded against serve
# without one, 1,000 devices pinging back to back, the same threads and the
# log into a pipe for both. No rule matches a fleet device, so every ping goes
# through all 20 and the answers stay the same.
scenario_file() {
  local file=$work/scenario20.json i
  {
    echo '{"format": 1, "name": "twenty rules", "rules": ['
    for i in $(seq 1 20); do
      [ "$i" -gt 1 ] && echo ','
      printf '{"name": "rule %d", "match": {"type": "ping", "deviceId": "sensor-%02d-*", "every": 3}, "action": {"kind": "delay", "ms": 3000}}' "$i" "$i"
    done
    echo ']}'
  } >"$file"
  echo "$file"
}

scenario_fleet() {
  if ! "$jrvbench" serve --help 2>/dev/null | grep -q -- --scenario; then note "skipped scenario: serve has no --scenario"; return; fi
  local file devices=1000 with=() without=() ratios=()
  file=$(scenario_file)
  for _ in $(seq "$fleetRuns"); do
    local a b
    start_server "$jrvbench" serve --port 0 --threads "$threadsCount" --max-devices $((devices + 100)) \
      --scenario "$file" || return
    a=$(measure_fleet "$devices" 0 "$fleetSeconds"); stop_server
    start_server "$jrvbench" serve --port 0 --threads "$threadsCount" --max-devices $((devices + 100)) || return
    b=$(measure_fleet "$devices" 0 "$fleetSeconds"); stop_server
    if [ "$a" = fault ] || [ "$b" = fault ] || [ -z "$a" ] || [ -z "$b" ]; then
      note "scenario, $devices devices: a run had missing or wrong answers or lost devices"; continue
    fi
    read -r ar _ _ _ <<<"$a"; read -r br _ _ _ <<<"$b"
    with+=("$ar"); without+=("$br"); ratios+=("$(ratio "$ar" "$br")")
  done
  [ ${#with[@]} -gt 0 ] || return
  row "serve --scenario (20 rules), 1,000 devices" "$(fixed "$(printf '%s\n' "${with[@]}" | median)" 0) req/s" \
    "no scenario $(fixed "$(printf '%s\n' "${without[@]}" | median)" 0) req/s" "$(printf '%s\n' "${ratios[@]}" | median)x" \
    "goal: at least 0.9x"
}
