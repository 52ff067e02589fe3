#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# run_examples.sh README BIN_DIR: runs every ```sh example of the README as
# written, in order, with the built jrvbench on PATH. A comment "exit N" names
# the status expected, otherwise 0; a line ending in & starts a server in the
# background, and PORT in later lines is the port it printed.
set -uo pipefail
readme=$(realpath "$1")
export PATH=$(realpath "$2"):$PATH
work=$(mktemp -d)
servers=()
trap 'for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done; rm -rf "$work"' EXIT
# In a folder of its own, where the examples may write files; the repository's
# example files are there too.
cd "$work"
ln -s "$(dirname "$readme")/examples" examples

port=""
failed=0
count=0
while IFS= read -r -u 3 line; do
  [[ -z ${line// /} ]] && continue
  command=${line%%  #*}
  comment=${line:${#command}}
  expected=0
  [[ $comment =~ exit\ ([0-9]+) ]] && expected=${BASH_REMATCH[1]}
  command=${command//PORT/$port}
  count=$((count + 1))
  if [[ $command =~ ^(.*[^&])\&[[:space:]]*$ ]]; then
    # The server's "listening on ADDR:PORT" comes through a FIFO, read as it is written.
    mkfifo "$work/server$count.err"
    bash -c "exec ${BASH_REMATCH[1]}" 2>"$work/server$count.err" >/dev/null </dev/null &
    servers+=($!)
    exec {err}<"$work/server$count.err"
    if ! read -r -t 20 -u "$err" listening || [[ $listening != "listening on "* ]]; then
      echo "FAILED: $line (no listening line)" >&2
      failed=1
      continue
    fi
    port=${listening##*:}
    continue
  fi
  bash -c "$command" >"$work/out$count" 2>"$work/err$count" </dev/null
  status=$?
  if [[ $status != "$expected" ]]; then
    echo "FAILED: $line (exit $status, expected $expected)" >&2
    cat "$work/out$count" "$work/err$count" >&2
    failed=1
  fi
done 3< <(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme")

[[ $count -gt 0 ]] || { echo "no examples found" >&2; exit 1; }
echo "$count examples ran"
exit $failed
