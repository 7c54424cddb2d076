# SPDX-License-Identifier: MIT
"""Makes the benchmark's archives in the directory given as the argument and
prints their names, one a line: the list that bench/run and bench/report.py
go by."""

import os
import random
import sys
import zipfile

STORED_SIZE = 67_108_864  # the largest archive the command takes


def one_entry(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("bin/hello.sh", b"#!/bin/sh\necho hello\n")


def many_entries(path):
    # 65,535 is the most entries an archive without 64-bit records can hold.
    with zipfile.ZipFile(path, "w") as z:
        for i in range(65_535):
            z.writestr("d%02d/entry-%012d.txt" % (i % 100, i), b"")


def small_entries(path):
    # 10,000 small deflated entries in about 1.8 MB, as a large jar holds.
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i in range(10_000):
            body = b"public final class C%05d { int v = %d; }\n" % (i, i * 7919)
            z.writestr("com/example/p%02d/C%05d.class" % (i % 100, i), body * 2)


def deflated(path):
    # About 40 MB of compressed data in 400 entries: half random bytes, half
    # text, so that deflate has something to do and little to gain.
    rng = random.Random(1)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for i in range(400):
            data = rng.randbytes(70_000) + rng.randbytes(30_000).hex().encode()
            z.writestr("data/part-%03d.bin" % i, data)


def stored(path):
    # One stored entry sized so that the archive has exactly STORED_SIZE bytes:
    # local header 30, central header 46, end record 22, the name twice.
    name = "payload.bin"
    overhead = 30 + 46 + 22 + 2 * len(name)
    rng = random.Random(2)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr(name, rng.randbytes(STORED_SIZE - overhead))
    assert os.path.getsize(path) == STORED_SIZE


def stored_large(path):
    # 1 GiB in 16 stored entries of incompressible bytes, for the repair in a
    # copy, which takes archives of any size; written a piece at a time.
    rng = random.Random(3)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for i in range(16):
            with z.open("payload-%02d.bin" % i, "w") as entry:
                for _ in range(16):
                    entry.write(rng.randbytes(4 * 1024 * 1024))


def deflated_large(path):
    # 1 GiB in 10,000 deflated entries of incompressible bytes, a tenth of
    # them scripts, for the rules: -a inflates the first bytes of each.
    rng = random.Random(4)
    size = 1024 * 1024 * 1024 // 10_000
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for i in range(10_000):
            head = b"#!/bin/sh\n" if i % 10 == 0 else b""
            z.writestr("app/d%03d/file-%05d" % (i % 100, i), head + rng.randbytes(size))


# The archives by name (NAME.zip), in the order of the report: those of the
# default run, and those of --unix, which takes archives of any size.
ARCHIVES = [("one-entry", one_entry), ("10000-entries", small_entries),
            ("65535-entries", many_entries),
            ("400-deflated", deflated), ("stored-64MiB", stored)]
UNIX_ARCHIVES = [("stored-64MiB", stored), ("stored-1GiB", stored_large)]
# Those of the rules, -a and --check -a.
RULES_ARCHIVES = [("deflated-1GiB", deflated_large)]
NAMES = [name for name, _ in ARCHIVES]
UNIX_NAMES = [name for name, _ in UNIX_ARCHIVES]
RULES_NAMES = [name for name, _ in RULES_ARCHIVES]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in dict(ARCHIVES + UNIX_ARCHIVES + RULES_ARCHIVES).items():
        path = os.path.join(out, name + ".zip")
        if not os.path.exists(path):
            make(path + ".part")
            os.replace(path + ".part", path)
    # For bench/run: the default run's archives, then --unix's, then the
    # rules'.
    print(" ".join(NAMES))
    print(" ".join(UNIX_NAMES))
    print(" ".join(RULES_NAMES))


if __name__ == "__main__":
    main()
