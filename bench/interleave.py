# SPDX-License-Identifier: MIT
"""Times the run without options of one or more builds of dorvane against
the copies it is measured by, with the runs of every command interleaved in
a new random order each round, so that a drift of the machine falls on all
of them alike:

- with no earlier output: `cp` to a new file against dorvane with its
  output removed before the run;
- over an earlier output: the all-or-nothing copy, `cp` to a temporary name
  in the same folder then `mv` over the output, against dorvane with its
  output of the run before still there.

Before each timed run, `sync` writes out what earlier runs left dirty.
Writes every time to a JSON file, for report.py:
    {archive: {"cp": [s, ...], "cp+mv": [...], "BUILD": [...],
               "BUILD over": [...]}}
Usage: interleave.py RUNS ARCHIVES_DIR OUT_DIR RESULT.json ARCHIVE,... BUILD=PATH...
"""

import json
import os
import random
import subprocess
import sys
import time


def spawn_all(commands, devnull):
    """Runs the commands one after another, standard output to /dev/null;
    returns the seconds they took together."""
    start = time.perf_counter()
    for argv in commands:
        pid = os.posix_spawnp(argv[0], argv, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status = os.waitpid(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(argv)} failed")
    return time.perf_counter() - start


def main():
    runs, archives_dir, out_dir, result = (int(sys.argv[1]), sys.argv[2], sys.argv[3],
                                           sys.argv[4])
    archives = sys.argv[5].split(",")
    builds = dict(arg.split("=", 1) for arg in sys.argv[6:])
    try:
        os.setsid()  # no controlling terminal: the key wait returns at once
    except OSError:
        pass
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.makedirs(out_dir, exist_ok=True)
    times = {a: {} for a in archives}
    rng = random.Random()
    for _ in range(runs):
        for archive in archives:
            source = os.path.join(archives_dir, archive + ".zip")
            copy = os.path.join(out_dir, archive + ".cp.zip")
            atomic = os.path.join(out_dir, archive + ".atomic.zip")
            temp = os.path.join(out_dir, "." + archive + ".atomic.tmp")
            fixed = source + ".fixed.zip"
            # (name, commands, path removed before the run, path made before)
            jobs = [("cp", [["cp", source, copy]], copy, None),
                    ("cp+mv", [["cp", source, temp], ["mv", temp, atomic]], None, atomic)]
            for name, path in builds.items():
                jobs.append((name, [[path, source]], fixed, None))
                jobs.append((name + " over", [[path, source]], None, fixed))
            rng.shuffle(jobs)
            for name, commands, absent, present in jobs:
                if absent is not None and os.path.exists(absent):
                    os.remove(absent)
                if present is not None and not os.path.exists(present):
                    subprocess.run(["cp", source, present], check=True)
                subprocess.run(["sync"], check=True)
                times[archive].setdefault(name, []).append(spawn_all(commands, devnull))
    with open(result, "w") as f:
        json.dump(times, f)


if __name__ == "__main__":
    main()
