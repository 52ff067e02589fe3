#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# check_deploy.sh SOURCE_DIR VERSION: the deployment files pass yamllint
# --strict and agree with each other and with the version being built.
set -euo pipefail
source=$1
version=$2
fail() { echo "check_deploy: $*" >&2; exit 1; }
command -v yamllint >/dev/null || fail "yamllint is not installed (./dev.sh deps installs it)"

yamllint --strict "$source/deploy" || fail "yamllint found faults"

# The image installs the package ./dev.sh package makes, and the build
# context lets that one file of build/ in.
deb=build/release/jrvbench_${version}_$(dpkg --print-architecture).deb
grep -qx "ARG DEB=$deb" "$source/deploy/Dockerfile" || fail "deploy/Dockerfile: the default DEB is not $deb"
grep -qx 'build/' "$source/.dockerignore" || fail ".dockerignore lets build/ in"
grep -qx '!build/release/jrvbench_\*.deb' "$source/.dockerignore" || fail ".dockerignore keeps the package out"

# The job's shards: one image of this version, SHARDS pods all at once, and
# per-index limits that let every shard finish.
python3 - "$source/deploy/fleet-job.yaml" "$version" <<'PY' || fail "deploy/fleet-job.yaml"
import sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
body = job["spec"]
container = body["template"]["spec"]["containers"][0]
env = {item["name"]: item["value"] for item in container["env"]}
faults = []
if container["image"] != "jrvbench:" + sys.argv[2]:
    faults.append("image %s is not of version %s" % (container["image"], sys.argv[2]))
if not body["completions"] == body["parallelism"] == int(env["SHARDS"]):
    faults.append("completions, parallelism and SHARDS differ")
if body["completionMode"] != "Indexed" or "backoffLimit" in body:
    faults.append("not an Indexed Job with limits per index only")
if body["maxFailedIndexes"] != body["completions"]:
    faults.append("maxFailedIndexes below completions: a failed shard would end the others")
actions = {rule["action"]: rule for rule in body["podFailurePolicy"]["rules"]}
if actions.get("FailIndex", {}).get("onExitCodes", {}).get("values") != [1]:
    faults.append("a shard's exit 1 does not fail its index alone")
for fault in faults:
    print(fault, file=sys.stderr)
sys.exit(1 if faults else 0)
PY
echo "check_deploy: deploy/ passes yamllint and matches version $version"
