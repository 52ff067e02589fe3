#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# reuse_lint.sh SOURCE_DIR: every tracked file says its copyright and licence,
# as the REUSE tool reads them (a header, or .reuse/dep5 for files that cannot
# hold a comment). The tracked files are copied apart first, so a developer's
# untracked scratch files do not count. Skipped outside a git checkout or
# without the tool.
set -uo pipefail
source=${1:?usage: reuse_lint.sh SOURCE_DIR}
command -v reuse >/dev/null || { echo "reuse is not installed (./dev.sh deps)"; exit 77; }
git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout"; exit 77; }
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
git -C "$source" ls-files -z | tar -C "$source" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$tree" -xf -
cd "$tree" && reuse lint
