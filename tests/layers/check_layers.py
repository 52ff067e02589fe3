#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
"""check_layers.py README SRC_DIR: every include in SRC_DIR follows the folder
table of the README's Architecture section.

A folder may include its own headers and those of the folders its row names
under "may use", and of what those may use in turn; the table must point
downwards (no folder reaches itself). Only a folder whose row names Qt may
include Qt headers. A folder of SRC_DIR without a row fails; a row without a
folder is one still to come. Each fault is printed as FILE:LINE: the include,
and the status is 1.

check_layers.py --self-test: the checker run on a small made tree with known
faults, so that a table the checker could not read never passes silently.
"""

import pathlib
import re
import sys
import tempfile

SECTION = "## Architecture"
QT = "Qt"
ROW = re.compile(r"^\|\s*`src/([a-z_]+)`\s*\|[^|]*\|([^|]*)\|\s*$")
NAME = re.compile(r"`([a-z_]+)`|\b(Qt)\b")
FOLDER_INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/[^"]+"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Qt[A-Za-z]*/[^>]*|Q[A-Z][A-Za-z]*)>")
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}


def read_table(readme_text):
    """{folder: set of the names its row may use}, from the section's table."""
    lines = readme_text.splitlines()
    try:
        start = lines.index(SECTION)
    except ValueError:
        raise SystemExit(f"check_layers: no '{SECTION}' section in the README")
    table = {}
    for line in lines[start + 1:]:
        if line.startswith("## "):
            break
        match = ROW.match(line)
        if match:
            uses = {a or b for a, b in NAME.findall(match.group(2))}
            table[match.group(1)] = uses
    if not table:
        raise SystemExit(f"check_layers: no folder rows in the README's '{SECTION}' table")
    return table


def reachable(table, folder):
    """The folders folder may include: its own row's and theirs, in turn."""
    seen = set()
    pending = [name for name in table.get(folder, ()) if name != QT]
    while pending:
        name = pending.pop()
        if name in seen:
            continue
        seen.add(name)
        pending.extend(used for used in table.get(name, ()) if used != QT)
    return seen


def table_faults(table):
    faults = []
    for folder, uses in sorted(table.items()):
        for name in sorted(uses - {QT} - table.keys()):
            faults.append(f"README: src/{folder} may use `{name}`, which has no row")
        if folder in reachable(table, folder):
            faults.append(f"README: src/{folder} reaches itself through what it may use (the table must point downwards)")
    return faults


def include_faults(table, src):
    faults = []
    folders = sorted(path for path in src.iterdir() if path.is_dir())
    for folder in folders:
        if folder.name not in table:
            faults.append(f"{folder.name}/: a folder of src/ without a row in the README's '{SECTION}' table")
            continue
        allowed = reachable(table, folder.name) | {folder.name}
        qt_allowed = QT in table[folder.name]
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            where = path.relative_to(src)
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = FOLDER_INCLUDE.match(line)
                if match and match.group(1) in table and match.group(1) not in allowed:
                    faults.append(f"{where}:{number}: {line.strip()} ({folder.name} may not use {match.group(1)})")
                if QT_INCLUDE.match(line) and not qt_allowed:
                    faults.append(f"{where}:{number}: {line.strip()} (only a folder whose row names Qt includes Qt)")
    return faults


def check(readme, src):
    table = read_table(pathlib.Path(readme).read_text(encoding="utf-8"))
    return table_faults(table) + include_faults(table, pathlib.Path(src))


def self_test():
    readme = "\n".join([
        "# Made", "", SECTION, "",
        "| folder | owns | may use |", "|---|---|---|",
        "| `src/codec` | packets | nothing |",
        "| `src/analyser` | listing | `codec` |",
        "| `src/net` | to come | nothing |",
        "| `src/ui` | window | Qt, `analyser` |",
        "| `src/cli` | commands | `analyser` |",
        "", "## Next", "| `src/extra` | another section's table | nothing |", "",
    ])
    files = {
        "codec/a.h": '#include "codec/b.h"\n#include <QString>\n',
        "analyser/l.cpp": '#include "codec/a.h"\n#include "analyser/l.h"\n',
        "ui/w.cpp": '#include <QtWidgets/QWidget>\n#include "codec/a.h"\n#include "cli/c.h"\n',
        "cli/c.cpp": '#include "analyser/l.h"\n#include "ui/w.h"\n',
        "extra/x.cpp": "",
    }
    # The analyser and ui's include of codec are as allowed; the rest is not.
    expected = [
        "cli/c.cpp:2: #include \"ui/w.h\" (cli may not use ui)",
        "codec/a.h:2: #include <QString> (only a folder whose row names Qt includes Qt)",
        "extra/: a folder of src/ without a row",
        "ui/w.cpp:3: #include \"cli/c.h\" (ui may not use cli)",
    ]
    with tempfile.TemporaryDirectory() as work:
        root = pathlib.Path(work)
        (root / "README.md").write_text(readme, encoding="utf-8")
        for name, text in files.items():
            path = root / "src" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        faults = check(root / "README.md", root / "src")
        cyclic = table_faults({"codec": {"payload"}, "payload": {"codec"}})
    problems = []
    for want in expected:
        if not any(fault.startswith(want) for fault in faults):
            problems.append(f"not reported: {want}")
    for fault in faults:
        if not any(fault.startswith(want) for want in expected):
            problems.append(f"reported wrongly: {fault}")
    if len(cyclic) != 2:
        problems.append(f"a table pointing both ways is not refused: {cyclic}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        return 2
    faults = check(argv[1], argv[2])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} include(s) break the README's '{SECTION}' table", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
