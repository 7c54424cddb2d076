# SPDX-License-Identifier: MIT
"""Prints the benchmark's table from hyperfine's JSON and the memory readings,
and exits 1 when a target is missed."""

import json
import os
import struct
import sys

# The archives' names come from make_archives.py, which leaves no bytecode in
# the tree.
sys.dont_write_bytecode = True
from make_archives import NAMES, RULES_NAMES, UNIX_NAMES  # noqa: E402

archives, results = sys.argv[1], sys.argv[2]

# dorvane's median time at most this many times cp's with no earlier output,
# on the archives named, and at most OVER_TARGET times the all-or-nothing
# copy's (cp to a temporary name, then mv) over an earlier output, on every
# archive. The dense archive's 7 MB trace costs more than the margin of the
# others.
FRESH_TARGETS = {"10000-entries": 1.10, "65535-entries": 1.35, "stored-64MiB": 1.10}
OVER_TARGET = 1.10
PEER_TARGET = 2.0   # each peer's median time at least this many times dorvane's
MEMORY_LIMIT = 8 * 1024 * 1024  # peak memory at most this, whatever the archive
UNIX_COPY_TARGET = 1.1  # dorvane --unix's median time at most this many times cp's
UNIX_SLACK = 8 * 1024 * 1024  # its peak memory at most the central directory plus this
RULES_COPY_TARGET = 1.2   # dorvane -a's median time at most this many times cp's
CHECK_COPY_TARGET = 0.25  # dorvane --check -a's at most this many times cp's
# The rules' peak memory: at most the central directory plus UNIX_SLACK.


def medians(name):
    with open(os.path.join(results, name + ".json")) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


def median_of(values):
    values = sorted(values)
    middle = len(values) // 2
    return values[middle] if len(values) % 2 else (values[middle - 1] + values[middle]) / 2


def spread(values):
    """Half the interquartile range, as a share of the median."""
    values = sorted(values)
    quarter = len(values) // 4
    return (values[-1 - quarter] - values[quarter]) / 2 / median_of(values)


with open(os.path.join(results, "interleaved.json")) as f:
    interleaved = json.load(f)
# dorvane, the build the targets are of, first; then the builds compared.
builds = sorted((name for name in next(iter(interleaved.values()))
                 if name not in ("cp", "cp+mv") and not name.endswith(" over")),
                key=lambda name: name != "dorvane")

print("| archive | size | build | / cp, no earlier output (target) "
      "| / cp+mv, over one (target) | spread | python / dorvane "
      "| libzip / dorvane | peak memory (limit) |")
print("|---|---:|---|---:|---:|---:|---:|---:|---:|")
missed = []
for name in NAMES:
    times = interleaved[name]
    peers = medians(name)
    with open(os.path.join(results, name + ".rss")) as f:
        rss = max(int(line) for line in f if line.strip()) * 1024
    size = os.path.getsize(os.path.join(archives, name + ".zip"))
    python = peers["python"] / peers["dorvane"]
    libzip = peers["libzip"] / peers["dorvane"]
    limit = MEMORY_LIMIT
    fresh_target = FRESH_TARGETS.get(name)
    noise = max(spread(values) for values in times.values())
    for build in builds:
        fresh = median_of(times[build]) / median_of(times["cp"])
        over = median_of(times[build + " over"]) / median_of(times["cp+mv"])
        target = f" ({fresh_target:.2f})" if fresh_target else ""
        main = build == builds[0]
        print(f"| {name} | {size:,} B | {build} | {fresh:.2f}{target} "
              f"| {over:.2f} ({OVER_TARGET:.2f}) | ±{100 * noise:.0f} % "
              + (f"| {python:.1f} | {libzip:.1f} | {rss / 2**20:.1f} MiB ({limit / 2**20:.1f} MiB) |"
                 if main else "| | | |"))
        if not main:
            continue
        if fresh_target and fresh > fresh_target:
            missed.append(f"{name} with no earlier output: {fresh:.2f} x cp, "
                          f"target {fresh_target}")
        if over > OVER_TARGET:
            missed.append(f"{name} over an earlier output: {over:.2f} x cp+mv, "
                          f"target {OVER_TARGET}")
    for peer, ratio in [("python", python), ("libzip", libzip)]:
        if ratio < PEER_TARGET:
            missed.append(f"{name}: only {ratio:.1f} x faster than {peer}")
    if rss > limit:
        missed.append(f"{name}: peak memory {rss} B over {limit} B")


def directory_size(path):
    """The central directory's size, from the end record (and the archive's
    comment, if any) in the last 64 KiB."""
    with open(path, "rb") as f:
        f.seek(max(0, os.path.getsize(path) - 65_557))
        tail = f.read()
    end = tail.rfind(b"PK\x05\x06")
    return struct.unpack_from("<I", tail, end + 12)[0]


print()
if not os.path.exists(os.path.join(results, UNIX_NAMES[0] + "-unix.json")):
    print("dorvane --unix: not measured")
else:
    print("| archive | size | dorvane --unix / cp | no earlier output | peak memory (limit) |")
    print("|---|---:|---:|---:|---:|")
for name in UNIX_NAMES:
    base = os.path.join(results, name + "-unix")
    if not os.path.exists(base + ".json"):
        continue
    median = medians(name + "-unix")
    fresh = medians(name + "-unix-fresh")
    with open(base + ".rss") as f:
        rss = max(int(line) for line in f if line.strip()) * 1024
    archive = os.path.join(archives, name + ".zip")
    size = os.path.getsize(archive)
    to_cp = median["dorvane"] / median["cp"]
    fresh_to_cp = fresh["dorvane"] / fresh["cp"]
    limit = directory_size(archive) + UNIX_SLACK
    print(f"| {name} | {size:,} B | {to_cp:.2f} | {fresh_to_cp:.2f} "
          f"| {rss / 2**20:.1f} MiB ({limit / 2**20:.1f} MiB) |")
    for label, ratio in [("", to_cp), (" with no earlier output", fresh_to_cp)]:
        if ratio > UNIX_COPY_TARGET:
            missed.append(f"{name} --unix{label}: {ratio:.2f} x cp, target {UNIX_COPY_TARGET}")
    if rss > limit:
        missed.append(f"{name} --unix: peak memory {rss} B over {limit} B")

print()
rules_names = [n for n in RULES_NAMES
               if os.path.exists(os.path.join(results, n + "-rules.json"))]
if not rules_names:
    print("dorvane -a: not measured")
else:
    print("| archive | size | -a / cp | --check -a / cp | peak memory -a, --check (limit) |")
    print("|---|---:|---:|---:|---:|")
for name in rules_names:
    base = os.path.join(results, name)
    with open(base + "-rules.json") as f:
        median = {r["command"]: r["median"] for r in json.load(f)["results"]}
    rss = {}
    for run in ("rules", "check"):
        with open(base + "-" + run + ".rss") as f:
            # GNU time adds a line of its own where the exit status is not 0,
            # as --check's 1 when something would change.
            rss[run] = max(int(line) for line in f if line.strip().isdigit()) * 1024
    archive = os.path.join(archives, name + ".zip")
    size = os.path.getsize(archive)
    rules = median["rules"] / median["cp"]
    check = median["check"] / median["cp"]
    limit = directory_size(archive) + UNIX_SLACK
    print(f"| {name} | {size:,} B | {rules:.2f} | {check:.3f} "
          f"| {rss['rules'] / 2**20:.1f}, {rss['check'] / 2**20:.1f} MiB ({limit / 2**20:.1f} MiB) |")
    if rules > RULES_COPY_TARGET:
        missed.append(f"{name} -a: {rules:.2f} x cp, target {RULES_COPY_TARGET}")
    if check > CHECK_COPY_TARGET:
        missed.append(f"{name} --check -a: {check:.3f} x cp, target {CHECK_COPY_TARGET}")
    for run, value in rss.items():
        if value > limit:
            missed.append(f"{name} {run}: peak memory {value} B over {limit} B")

print()
for line in missed:
    print("missed:", line)
print("every target met" if not missed else f"{len(missed)} target(s) missed")
sys.exit(1 if missed else 0)
