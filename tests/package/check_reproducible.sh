#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# check_reproducible.sh SOURCE_DIR: builds the Debian packages twice from the
# last commit of SOURCE_DIR with ./dev.sh package, in two fresh clones at paths
# of different length, with different umasks and time zones, the second build
# started later; the .deb files must be byte for byte the same, and every time
# stamp in them the commit's time. Slow (two release builds): run by
# ./dev.sh reproducible, not by ctest. JOBS sets the builds' parallel jobs.
set -euo pipefail
source=$(cd "$1" && pwd)
jobs=${JOBS:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check_reproducible: $*" >&2; exit 1; }

commit=$(git -C "$source" rev-parse HEAD)
epoch=$(git -C "$source" log -1 --format=%ct)
unset SOURCE_DATE_EPOCH  # taken from the commit, as a plain build does

# build_packages FOLDER UMASK TZ: clone, then ./dev.sh package there.
build_packages() {
  local folder=$1
  git clone --quiet --shared --no-checkout "$source" "$folder"
  git -C "$folder" checkout --quiet --detach "$commit"
  (
    cd "$folder"
    umask "$2"
    export TZ=$3
    ./dev.sh -j "$jobs" package
  ) >"$folder.log" 2>&1 || { tail -30 "$folder.log" >&2; fail "the build in $folder failed"; }
}

echo "check_reproducible: building $commit twice" >&2
build_packages "$work/a" 022 UTC
build_packages "$work/second/longer/path" 002 Asia/Shanghai

first=$work/a/build/release
second=$work/second/longer/path/build/release
debs=$(cd "$first" && ls ./*.deb)
[[ -n $debs ]] || fail "no package built"
status=0
for deb in $debs; do
  name=$(basename "$deb")
  [[ -f $second/$name ]] || { echo "check_reproducible: the second build has no $name" >&2; status=1; continue; }
  if cmp -s "$first/$name" "$second/$name"; then
    echo "check_reproducible: $name identical ($(sha256sum <"$first/$name" | cut -c1-16))" >&2
  else
    echo "check_reproducible: $name differs; files that differ:" >&2
    for build in "$first" "$second"; do
      mkdir -p "$build/x/$name"
      dpkg-deb -R "$build/$name" "$build/x/$name"
    done
    diff -rq "$first/x/$name" "$second/x/$name" >&2 || true
    status=1
  fi
  stamps=$(dpkg-deb --fsys-tarfile "$first/$name" | tar -tv --full-time --utc | awk '{ print $4 " " $5 }' | sort -u)
  [[ $stamps == "$(date -u -d "@$epoch" '+%F %T')" ]] || { echo "check_reproducible: $name time stamps: $stamps" >&2; status=1; }
done
[[ $status -eq 0 ]] || fail "the packages are not reproducible"
echo "check_reproducible: every package of $commit is reproducible"
