#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
"""check_dissector.py --jrvbench JRVBENCH --write-captures WRITER [--corpus DIR]...

The Lua dissector that `jrvbench dissector` prints, run in tshark on captures
that WRITER makes, against `jrvbench read --json` on the same captures: for
every packet, every value line of the listing is one field over the same
bytes with the listing's label and value, and the listing's fault is the one
expert item, with the same text over the same bytes. tshark's PDML is read
for this: unlike `-T json`, it carries each field's shown text and its place.
Any Lua error, on any capture, fails. Exits 0 when all agree, else 1 with
each disagreement printed.
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

OVERSIZE_TEXT = "数据包长度超过上限"

# capture, the encoding of both readers
COMPARED = [
    ("listing_cases.pcap", "gbk"),
    ("texts_gbk.pcap", "gbk"),
    ("texts_utf8.pcap", "utf-8"),
    ("fault_corpus.pcap", "gbk"),
    ("segments.pcap", "gbk"),
    ("other_port.pcap", "gbk"),
]


def tshark(script, capture, encoding, faults):
    """The jrv trees of the capture in order; Lua errors are added to faults."""
    run = subprocess.run(
        ["tshark", "-X", f"lua_script:{script}", "-o", f"jrv.encoding:{encoding}", "-r", str(capture), "-T", "pdml"],
        capture_output=True, check=False)
    stderr = run.stderr.decode("utf-8", "replace")
    if run.returncode != 0 or "Lua" in stderr or b"Lua Error" in run.stdout:
        faults.append(f"{capture.name}: tshark failed or reported a Lua error: {stderr.strip()[:2000]}")
    root = ElementTree.fromstring(run.stdout)
    return [proto for packet in root.iter("packet") for proto in packet.iter("proto") if proto.get("name") == "jrv"]


def read_packets(jrvbench, capture, encoding):
    run = subprocess.run([jrvbench, "read", "--json", "--encoding", encoding, str(capture)],
                         capture_output=True, check=False)
    if run.returncode not in (0, 1):
        raise SystemExit(f"jrvbench read failed on {capture}: {run.stderr.decode()}")
    return [json.loads(line) for line in run.stdout.decode("utf-8").splitlines() if line.strip()]


def shown_items(proto):
    """(kind, name, first, size, text) of the tree's items, offsets from the packet's start."""
    base = int(proto.get("pos"))
    items = []
    for child in proto:
        expert = child.find("field[@name='_ws.expert']")
        if expert is not None:
            fault = expert.find("field[@name='jrv.fault']")
            items.append(("fault", "jrv.fault", int(child.get("pos")) - base, int(child.get("size")),
                          label_text(fault.get("showname")) if fault is not None else None))
        elif child.get("name", "").startswith("jrv.") and child.get("hide") != "yes":
            items.append(("value", child.get("name"), int(child.get("pos")) - base, int(child.get("size")),
                          label_text(child.get("showname"))))
    return items


def label_text(text):
    """Text as compared in a tree item's label: Wireshark shows control characters
    there as blanks (a line break as one), so runs of blanks count as one."""
    return None if text is None else re.sub(r"[\x00-\x20]+", " ", text)


def listing_items(packet):
    items = []
    for line in packet["lines"]:
        size = 0 if line["last"] is None else line["last"] - line["first"] + 1
        if line["kind"] == "value":
            items.append(("value", line["first"], size, label_text(f"{line['label']}: {line['value']}")))
        else:
            items.append(("fault", line["first"], size, label_text(line["error"])))
    return items


def framing_fault(proto):
    """A packet that `read` does not list: it stops cutting the direction (a
    remaining length of five bytes) or waits for bytes that never come (a length
    over the limit), where the dissector shows the packet with its fault."""
    for kind, _, first, size, text in shown_items(proto):
        if kind == "fault" and ((first, size) == (1, 5) or (text or "").startswith(OVERSIZE_TEXT)):
            return True
    return False


def compare(name, packets, protos, faults):
    """Gives the number of packets compared."""
    protos = [proto for proto in protos if not framing_fault(proto)]
    if len(packets) != len(protos):
        faults.append(f"{name}: jrvbench read lists {len(packets)} packets, the dissector {len(protos)}")
    for number, (packet, proto) in enumerate(zip(packets, protos), 1):
        shown = [(kind, first, size, text) for kind, _, first, size, text in shown_items(proto)]
        wanted = listing_items(packet)
        if shown != wanted:
            faults.append(f"{name} packet {number} ({packet['hex'][:60]}):\n  listing:   {wanted}\n  dissector: {shown}")
        names = [n for kind, n, *_ in shown_items(proto) if kind == "value"]
        if any(not n.startswith("jrv.") for n in names):
            faults.append(f"{name} packet {number}: a field outside jrv: {names}")
    if not packets:
        faults.append(f"{name}: no packet to compare")
    return len(packets)


def check_framing_faults(script, capture, faults):
    """Neither an oversized packet nor a five-byte length waits for more bytes;
    after either, the direction's bytes are not cut, the other direction's are."""
    protos = tshark(script, capture, "gbk", faults)
    shown = [[(kind, name, text) for kind, name, _, _, text in shown_items(proto)] for proto in protos]
    faults_of = [[text for kind, _, text in items if kind == "fault"] for items in shown]
    uncut = [any(name == "jrv.uncut" for _, name, _ in items) for items in shown]
    expected_faults = [[f"{OVERSIZE_TEXT} (20971525 > 16777216)"], [], ["缺失消息长度"], [], []]
    if faults_of != expected_faults or uncut != [False, True, False, True, False]:
        faults.append(f"{capture.name}: expected an oversize fault, an uncut segment, a length fault, an uncut "
                      f"segment and a ping answer; got {shown}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jrvbench", required=True)
    parser.add_argument("--write-captures", required=True)
    parser.add_argument("--corpus", action="append", default=[])
    args = parser.parse_args()
    faults = []
    compared = 0
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        corpus = sorted(str(path) for each in args.corpus for path in pathlib.Path(each).iterdir())
        subprocess.run([args.write_captures, str(work), *corpus], check=True)
        script = work / "jrv.lua"
        with open(script, "wb") as out:
            subprocess.run([args.jrvbench, "dissector"], stdout=out, check=True)
        compared = 0
        for capture, encoding in COMPARED:
            path = work / capture
            compared += compare(capture, read_packets(args.jrvbench, path, encoding),
                                tshark(script, path, encoding, faults), faults)
        check_framing_faults(script, work / "framing_faults.pcap", faults)
    for fault in faults:
        print(fault)
    print(f"check_dissector: {compared} packets compared, {len(faults)} disagreements")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
