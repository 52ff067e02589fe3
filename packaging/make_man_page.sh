#!/bin/sh
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# make_man_page.sh JRVBENCH HELP2MAN OUT.gz: the man page from the program's
# own --help and each subcommand's, so it always says what the program does.
set -eu
# help2man's headings and date follow the locale: the page must not.
export LC_ALL=C
program=$1
help2man=$2
out=$3
include=$out.include
# The names under "Subcommands:" in the program's help.
subcommands() { "$program" --help | sed -n '/^Subcommands:/,$ s/^  \([a-z][a-z-]*\) .*/\1/p'; }
{
  printf '[SUBCOMMANDS]\n'
  for sub in $(subcommands); do
    printf '.SS "jrvbench %s"\n.nf\n' "$sub"
    "$program" "$sub" --help | sed -e 's/\\/\\e/g' -e 's/^[.'"'"']/\\\&&/'
    printf '.fi\n'
  done
  cat <<'ROFF'
[EXIT STATUS]
.TP
.B 0
success
.TP
.B 1
a fault in what was analysed, or a connection that failed
.TP
.B 2
a wrong command line or unreadable input
.TP
.B 3
send: an answer refuses the connect request
.TP
.B 4
send \-\-expect: an answer differs from the one expected
[SEE ALSO]
The README of the JrvBench sources describes every subcommand with examples.
ROFF
} >"$include"
"$help2man" --no-info --no-discard-stderr --section=1 \
  --name="debugger, translator and simulated server for the JRV device protocol" \
  --include="$include" "$program" | gzip -9n >"$out"
rm -f "$include"
