#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Scale figures of `jrvbench serve` under `jrvbench fleet`, both on 127.0.0.1:
#  1. memory per idle connected device: the server's resident set before and
#     with DEVICES devices that sent their connect request and then stay quiet;
#  2. the connect rate: devices accepted per second while the fleet opens
#     its connections as fast as they are accepted;
#  3. pings per second and the ping round trip (p50/p99), from the fleet's
#     own report: every device pinging once a second, then back to back.
# Usage: bench/server/serve_scale.sh [BUILD_DIR] [DEVICES] [SECONDS]
set -euo pipefail
build=${1:-build/release}
devices=${2:-5000}
seconds=${3:-20}
jrvbench=$build/src/cli/jrvbench
work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT

"$jrvbench" serve --port 0 --max-devices $((devices + 1000)) >/dev/null 2>"$work/serve.err" </dev/null &
server=$!
until grep -q '^listening on ' "$work/serve.err" 2>/dev/null; do sleep 0.1; done
port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/serve.err")
rss() { awk '/^VmRSS/ {print $2}' "/proc/$server/status"; }
descriptors() { ls "/proc/$server/fd" | wc -l; }

before=$(rss)
base=$(descriptors)
"$jrvbench" fleet --host 127.0.0.1 --port "$port" --devices "$devices" --ping-interval off \
  --duration $((seconds / 2 + 5)) >/dev/null 2>&1 &
fleet=$!
started=$(date +%s.%N)
until [ "$(descriptors)" -ge $((base + devices)) ]; do sleep 0.02; done
connected=$(date +%s.%N)
sleep 2  # the last connect requests are answered
with=$(rss)
wait "$fleet" || true
echo "server resident set: ${before} KB alone, ${with} KB with ${devices} idle connected devices"
echo "memory per idle connected device: $(( (with - before) * 1024 / devices )) bytes"
echo "connect rate: $(awk -v n="$devices" -v a="$started" -v b="$connected" 'BEGIN {printf "%d", n / (b - a)}') devices/s"

"$jrvbench" fleet --host 127.0.0.1 --port "$port" --devices "$devices" --ping-interval 1000 \
  --connect-first --duration "$seconds"
"$jrvbench" fleet --host 127.0.0.1 --port "$port" --devices "$devices" --ping-interval 0 \
  --connect-first --duration $((seconds / 2))
