#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# ./dev.sh deps as an ordinary user with sudo, and as root, with no terminal:
# apt-get must get the non-interactive setting through sudo (which resets the
# environment), so no package stops to ask a question. The system's tools are
# stood in for by stubs on PATH; nothing is installed.
#   dev_deps_test.sh DEV_SH
set -uo pipefail
dev=${1:?usage: dev_deps_test.sh DEV_SH}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree" "$work/bin"
cp "$dev" "$work/tree/dev.sh"
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

stub() { printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
# One package is missing; the rest are installed.
stub dpkg-query '[ "${@: -1}" = yamllint ] || printf "install ok installed"'
stub id 'if [ "$1" = -u ]; then echo "$FAKE_UID"; else /usr/bin/id "$@"; fi'
# As sudo does: the command runs with a reset environment.
stub sudo '[ "$1" = -n ] && exit 0; exec /usr/bin/env -i PATH="$PATH" LOG="$LOG" "$@"'
stub apt-get 'echo "$1 frontend=${DEBIAN_FRONTEND:-unset} terminal=$([ -t 0 ] && echo yes || echo no)" >>"$LOG"
[ "${DEBIAN_FRONTEND:-}" = noninteractive ]'

for uid in 1000 0; do
  log=$work/apt-$uid.log
  : >"$log"
  out=$(env -u DEBIAN_FRONTEND PATH="$work/bin:$PATH" FAKE_UID=$uid LOG="$log" "$work/tree/dev.sh" deps </dev/null 2>&1)
  code=$?
  [ $code -eq 0 ] || fail "uid $uid: dev.sh deps exited $code: $out"
  expected=$'update frontend=noninteractive terminal=no\ninstall frontend=noninteractive terminal=no'
  [ "$(cat "$log")" = "$expected" ] || fail "uid $uid: apt-get saw: $(cat "$log")"
  [[ $out == *"dev.sh: installing yamllint"* ]] || fail "uid $uid: does not say what it installs: $out"
done
exit $status
