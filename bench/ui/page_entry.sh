# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Sourced by bench/run.sh (it uses its helpers): what the network thread
# spends handing the server page a 16 MiB save's entry, taken with the facts
# the server made beside it, against read back from its 80 MB of hex text.
page_entry() {
  local program=$build/bench/ui/ui_bench
  if [ ! -x "$program" ]; then note "skipped page entry: $program was not built"; return; fi
  local facts=() text=() ratios=()
  for _ in $(seq "$runs"); do
    local out f t
    out=$(QT_QPA_PLATFORM=offscreen gbench_times "$program" 'BM_PageTakesA16MiBEntry')
    f=$(pick "BM_PageTakesA16MiBEntry/facts:1/iterations:10/manual_time" <<<"$out")
    t=$(pick "BM_PageTakesA16MiBEntry/facts:0/iterations:10/manual_time" <<<"$out")
    facts+=("$f"); text+=("$t"); ratios+=("$(ratio "$t" "$f")")
  done
  row "page takes a 16 MiB save's entry" "$(fixed "$(median_of "${facts[@]}")" 1) us" \
    "read back from its text $(fixed "$(median_of "${text[@]}")" 0) us" "$(median_of "${ratios[@]}")x" \
    "speed-up, on the network thread"
}
