# SPDX-License-Identifier: MIT
"""Prints the benchmark's table from hyperfine's JSON and the memory readings,
and exits 1 when a target is missed."""

import json
import os
import sys

# The archives' names come from make_archives.py, which leaves no bytecode in
# the tree.
sys.dont_write_bytecode = True
from make_archives import NAMES  # noqa: E402

archives, results = sys.argv[1], sys.argv[2]

COPY_TARGET = 1.5   # dorvane's median time at most this many times cp's
PEER_TARGET = 2.0   # each peer's median time at least this many times dorvane's
MEMORY_SLACK = 4 * 1024 * 1024  # peak memory at most the file's size plus this

print("| archive | size | dorvane / cp | python / dorvane | libzip / dorvane "
      "| peak memory (limit) |")
print("|---|---:|---:|---:|---:|---:|")
missed = []
for name in NAMES:
    with open(os.path.join(results, name + ".json")) as f:
        median = {r["command"]: r["median"] for r in json.load(f)["results"]}
    with open(os.path.join(results, name + ".rss")) as f:
        rss = max(int(line) for line in f if line.strip()) * 1024
    size = os.path.getsize(os.path.join(archives, name + ".zip"))
    to_cp = median["dorvane"] / median["cp"]
    python = median["python"] / median["dorvane"]
    libzip = median["libzip"] / median["dorvane"]
    limit = size + MEMORY_SLACK
    print(f"| {name} | {size:,} B | {to_cp:.2f} | {python:.1f} | {libzip:.1f} "
          f"| {rss / 2**20:.1f} MiB ({limit / 2**20:.1f} MiB) |")
    if to_cp > COPY_TARGET:
        missed.append(f"{name}: {to_cp:.2f} x cp, target {COPY_TARGET}")
    for peer, ratio in [("python", python), ("libzip", libzip)]:
        if ratio < PEER_TARGET:
            missed.append(f"{name}: only {ratio:.1f} x faster than {peer}")
    if rss > limit:
        missed.append(f"{name}: peak memory {rss} B over {limit} B")

print()
for line in missed:
    print("missed:", line)
print("every target met" if not missed else f"{len(missed)} target(s) missed")
sys.exit(1 if missed else 0)
