#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# The bash completion as bash runs it: what a TAB offers after a few command
# lines, subcommands of subcommands among them.
#   completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=${1:?usage: completion_test.sh COMPLETION_FILE}
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion is not installed" >&2; exit 1; }
# shellcheck disable=SC1090
source "$framework"
# shellcheck disable=SC1090
source "$completion"

status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/a.json" "$work/b.pcap" "$work/c.txt"
cd "$work" || exit 1

# offers LINE EXPECTED...: TAB at the end of LINE offers exactly EXPECTED (sorted).
offers() {
    local line=$1
    shift
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _jrvbench
    local got expected
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    expected=$(printf '%s\n' "$@" | sort | tr '\n' ' ')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line' offers '$got', expected '$expected'" >&2
        status=1
    fi
}

offers "jrvbench fl" fleet
offers "jrvbench fleet " merge
offers "jrvbench fleet --duration 5 " merge
offers "jrvbench fleet merge --" --help --json
offers "jrvbench fleet merge " a.json
offers "jrvbench fleet --js" --json
offers "jrvbench read " b.pcap
offers "jrvbench encode con" connect connect-auth
offers "jrvbench decode --enc" --encoding
offers "jrvbench serve --encoding " gbk utf-8
exit $status
