# SPDX-License-Identifier: MIT
"""Names every test that needed a second run in the ctest run that repeats a
failed test once (--repeat until-pass:2): under Wine only the signal test,
for the cause tests/windows.cmake gives. Reads the run's output log (the
argument). Such a test passes the run; this makes it visible: "FLAKY:" and
its name. Exits 1 when the log cannot be read."""

import re
import sys

# "12/80 Test #34: NAME .....***Failed  0.5 sec", or "    Test #34: NAME ....
# Passed" for a repeat; a long NAME may leave no dots.
RESULT = re.compile(r"^\s*(?:\d+/\d+ )?Test +#(\d+): (.*?) ?\.*\s*(\*\*\*[^0-9]+?|Passed)\s+[\d.]+ sec")

try:
    with open(sys.argv[1], encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
except OSError as e:
    print(f"no log of the test run to read: {e}")
    sys.exit(1)

failed = {}  # test number -> name, for each test whose first run failed
flaky = []
for line in lines:
    m = RESULT.match(line)
    if not m:
        continue
    number, name, status = m.groups()
    if status == "Passed":
        if number in failed:
            flaky.append(failed.pop(number))
    elif status.strip() != "***Skipped":
        failed[number] = name

for name in flaky:
    print(f"FLAKY: {name}: failed its first run, passed its second")
if not flaky:
    print("no test needed a second run")
