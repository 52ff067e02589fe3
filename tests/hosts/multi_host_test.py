#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
"""A fleet across hosts: Linux network namespaces stand in for the hosts.

One namespace runs `jrvbench serve`; four others each run one shard of the
fleet with the Kubernetes Job's own command line (its index variable set),
over veth links to a bridge beside the server. The merged report must name
every device exactly once and add up to the shards and to what the server
logged; a shard killed midway must be reported missing by the merge.

    multi_host_test.py BIN_DIR JOB_YAML
Exit 77 (skipped) where namespaces cannot be made (not root, no iproute2).
"""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

import yaml

SKIP = 77
SHARDS = 4
DEVICES = 200
PORT = "8760"
METRICS = "9100"
# Scrapes an endpoint and reads it with Debian's prometheus_client, from inside a namespace.
SCRAPER = """
import json, sys, urllib.request
from prometheus_client.parser import text_string_to_metric_families
text = urllib.request.urlopen("http://" + sys.argv[1] + "/metrics", timeout=10).read().decode("utf-8")
samples = {}
for family in text_string_to_metric_families(text):
    for sample in family.samples:
        labels = ",".join(f"{k}={v}" for k, v in sorted(sample.labels.items()))
        samples[sample.name + ("{" + labels + "}" if labels else "")] = sample.value
print(json.dumps(samples))
"""
SUBNET = "10.231.{}.{}"


def run(*command, check=True, **kwargs):
    return subprocess.run(command, check=check, capture_output=True, text=True, **kwargs)


class Hosts:
    """The namespaces and links this test makes, and nothing else."""

    def __init__(self, tag):
        self.tag = tag
        self.server = f"jrv{tag}s"
        self.shards = [f"jrv{tag}f{k}" for k in range(1, SHARDS + 1)]
        self.made = []

    def make(self):
        run("ip", "netns", "add", self.server)
        self.made.append(self.server)
        run("ip", "-n", self.server, "link", "set", "lo", "up")
        run("ip", "-n", self.server, "link", "add", "br0", "type", "bridge")
        run("ip", "-n", self.server, "addr", "add", SUBNET.format(0, 1) + "/24", "dev", "br0")
        run("ip", "-n", self.server, "link", "set", "br0", "up")
        for k, name in enumerate(self.shards, start=1):
            run("ip", "netns", "add", name)
            self.made.append(name)
            run("ip", "-n", name, "link", "set", "lo", "up")
            # Made inside the shard's namespace, its peer moved to the server's.
            run("ip", "-n", name, "link", "add", "eth0", "type", "veth", "peer", "name", f"port{k}",
                "netns", self.server)
            run("ip", "-n", name, "addr", "add", SUBNET.format(0, 10 + k) + "/24", "dev", "eth0")
            run("ip", "-n", name, "link", "set", "eth0", "up")
            run("ip", "-n", self.server, "link", "set", f"port{k}", "master", "br0")
            run("ip", "-n", self.server, "link", "set", f"port{k}", "up")

    def remove(self):
        for name in reversed(self.made):
            run("ip", "netns", "delete", name, check=False)
        self.made = []


def job_command(job_path):
    """The container's command, arguments and environment as the Job gives them."""
    with open(job_path, encoding="utf-8") as file:
        job = yaml.safe_load(file)
    container = job["spec"]["template"]["spec"]["containers"][0]
    environment = {item["name"]: str(item["value"]) for item in container.get("env", []) if "value" in item}
    return container["command"] + container.get("args", []), environment, job


def start_shard(hosts, k, command, environment, bin_dir, duration, out):
    env = dict(os.environ)
    env.update(environment)
    env.update({"SERVER_HOST": SUBNET.format(0, 1), "SERVER_PORT": PORT, "DEVICES": str(DEVICES),
                "SHARDS": str(SHARDS), "DURATION": str(duration), "JOB_COMPLETION_INDEX": str(k - 1),
                "PATH": bin_dir + os.pathsep + env.get("PATH", "")})
    return subprocess.Popen(["ip", "netns", "exec", hosts.shards[k - 1]] + command, env=env, stdout=out,
                            stderr=subprocess.DEVNULL)


def wait_listening(server_err, deadline=10):
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        with open(server_err, encoding="utf-8") as file:
            if "listening on" in file.read():
                return True
        time.sleep(0.05)
    return False


def scrape(namespace, address):
    """Every sample of the endpoint, by name and labels, as a parser that is not ours reads them."""
    result = run("ip", "netns", "exec", namespace, "/usr/bin/python3", "-c", SCRAPER, address)
    return json.loads(result.stdout)


def merge(bin_dir, text, *options):
    result = subprocess.run([os.path.join(bin_dir, "jrvbench"), "fleet", "merge", *options, "-"], input=text,
                            capture_output=True, text=True)
    return result


def check(condition, message, failures):
    if not condition:
        failures.append(message)


def round_of_shards(hosts, bin_dir, command, environment, work, name, kill=None):
    """One run of every shard against a fresh server; the shard `kill` is killed midway."""
    server_out = os.path.join(work, f"{name}-server.log")
    server_err = os.path.join(work, f"{name}-server.err")
    with open(server_out, "w") as out, open(server_err, "w") as err:
        server = subprocess.Popen(["ip", "netns", "exec", hosts.server, os.path.join(bin_dir, "jrvbench"), "serve",
                                   "--port", PORT, "--no-commands", "--metrics", SUBNET.format(0, 1) + ":" + METRICS],
                                  stdout=out, stderr=err)
    try:
        if not wait_listening(server_err):
            raise RuntimeError("the server did not listen: " + open(server_err).read())
        reports, shards = [], []
        for k in range(1, SHARDS + 1):
            path = os.path.join(work, f"{name}-shard{k}.json")
            reports.append(path)
            with open(path, "w") as out:
                shards.append(start_shard(hosts, k, command, environment, bin_dir, 3, out))
        shard_figures = []
        if kill is not None:
            time.sleep(1)
            shards[kill - 1].send_signal(signal.SIGKILL)
        else:
            # Midway, each shard's own live figures (the Job's --metrics port, in its namespace).
            time.sleep(1.5)
            shard_figures = [scrape(name, "127.0.0.1:" + environment["METRICS_PORT"]) for name in hosts.shards]
        statuses = [shard.wait(timeout=60) for shard in shards]
        figures = scrape(hosts.server, SUBNET.format(0, 1) + ":" + METRICS)
    finally:
        server.send_signal(signal.SIGTERM)
        server.wait(timeout=30)
    with open(server_out, encoding="utf-8") as file:
        log = file.read()
    texts = []
    for path in reports:
        with open(path, encoding="utf-8") as file:
            texts.append(file.read())
    return statuses, texts, log, figures, shard_figures


def main():
    bin_dir, job_path = sys.argv[1], sys.argv[2]
    if os.geteuid() != 0:
        print("skipped: network namespaces need root", file=sys.stderr)
        return SKIP
    hosts = Hosts(str(os.getpid() % 100000))
    try:
        hosts.make()
    except (subprocess.CalledProcessError, FileNotFoundError) as error:
        hosts.remove()
        detail = error.stderr.strip() if isinstance(error, subprocess.CalledProcessError) else str(error)
        print(f"skipped: network namespaces cannot be made here ({detail})", file=sys.stderr)
        return SKIP
    failures = []
    command, environment, job = job_command(job_path)
    check(job["spec"]["completions"] == int(environment["SHARDS"]), "the Job's completions differ from SHARDS",
          failures)
    try:
        with tempfile.TemporaryDirectory() as work:
            statuses, texts, log, figures, shard_figures = round_of_shards(hosts, bin_dir, command, environment, work,
                                                                           "whole")
            check(statuses == [0] * SHARDS, f"shard exit statuses {statuses}", failures)
            merged = merge(bin_dir, "".join(texts), "--json")
            check(merged.returncode == 0, f"merge exit {merged.returncode}: {merged.stderr}", failures)
            report = json.loads(merged.stdout)
            shard_reports = [json.loads(text) for text in texts]
            check(report["deviceRanges"] == [[1, DEVICES]], f"merged ranges {report['deviceRanges']}", failures)
            check(report["devices"] == DEVICES and report["connected"] == DEVICES, "not every device connected",
                  failures)
            for name in ("connected", "requests", "answers", "missing", "wrong"):
                check(report[name] == sum(shard[name] for shard in shard_reports),
                      f"merged {name} is not the shards' sum", failures)
            connects = re.findall(r"接收到设备(dev-\d+) \[[^]]+\] -- 与服务器连接请求成功", log)
            check(sorted(connects) == [f"dev-{n:06d}" for n in range(1, DEVICES + 1)],
                  "the server did not log every device ID exactly once", failures)
            pings = len(re.findall(r" -- 成功接收PING数据", log))
            check(pings == report["answers"], f"the server logged {pings} pings, the merge {report['answers']}",
                  failures)
            # The server's live figures, scraped at the end, agree with the reports and the log.
            check(figures.get("jrvbench_serve_packets_received_total{type=ping}") == report["answers"],
                  f"serve's ping count {figures.get('jrvbench_serve_packets_received_total{type=ping}')}", failures)
            check(figures.get("jrvbench_serve_packets_received_total{type=connect}") == DEVICES,
                  "serve's connect count", failures)
            check(figures.get("jrvbench_serve_answers_total") == DEVICES + report["answers"],
                  f"serve's answers {figures.get('jrvbench_serve_answers_total')}", failures)
            check(figures.get("jrvbench_serve_answers_dropped_total") == 0, "serve dropped answers", failures)
            # Each shard's figures midway: one consistent reading, on the way to its final report.
            for k, (shard, final) in enumerate(zip(shard_figures, shard_reports), start=1):
                answers = shard.get("jrvbench_fleet_answers_total")
                check(answers is not None and 0 < answers <= final["answers"],
                      f"shard {k}: {answers} answers midway, {final['answers']} at the end", failures)
                check(shard.get("jrvbench_fleet_round_trip_seconds_count") == answers,
                      f"shard {k}: the histogram does not count the answers", failures)
                check(shard.get("jrvbench_fleet_round_trip_seconds_bucket{le=+Inf}") == answers,
                      f"shard {k}: the +Inf bucket", failures)
                check(shard.get("jrvbench_fleet_connected_total", 0) <= final["connected"] and
                      shard.get("jrvbench_fleet_missing_total") == 0, f"shard {k}: connected or missing", failures)

            statuses, texts, log, _, _ = round_of_shards(hosts, bin_dir, command, environment, work, "killed",
                                                         kill=3)
            check(statuses[2] == -signal.SIGKILL and texts[2] == "", "shard 3 was not killed before its report",
                  failures)
            lacking = merge(bin_dir, "".join(texts))
            check(lacking.returncode == 1, f"a merge lacking shard 3 exits {lacking.returncode}", failures)
            check("shards missing: 3\n" in lacking.stdout, "the merge does not name shard 3 missing", failures)
            check(lacking.stderr == "jrvbench: fleet merge: shards missing: 3 of 4\n", f"stderr: {lacking.stderr!r}", failures)
    finally:
        hosts.remove()
    left = run("ip", "netns", "list").stdout
    check(hosts.server not in left and not any(name in left for name in hosts.shards), "namespaces left behind",
          failures)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
