#!/usr/bin/env python3
"""Tells whether every test of a CTest run that failed failed only because the leak checker's own
tracer crashed while a process exited.

    tracer_crashes_only.py BUILD_DIR

LeakSanitizer checks for leaks at process exit from a tracer thread that stops the process's
other threads; that tracer sometimes crashes itself ("Tracer caught signal 11", then "LeakSanitizer
has encountered a fatal error"), a known fault of the sanitizer runtime, not of the program and
not a leak. Exit 0 when the run had failures and each failed test's output carries that
signature (the test script then runs those tests once more); exit 1 otherwise, printing why.
"""

import re
import sys
from pathlib import Path

SIGNATURE = ("Tracer caught signal", "LeakSanitizer has encountered a fatal error")
SECTION = re.compile(r"^\d+/\d+ Testing: (?P<name>.*)$", re.MULTILINE)


def main():
    temporary = Path(sys.argv[1]) / "Testing" / "Temporary"
    try:
        failed_lines = (temporary / "LastTestsFailed.log").read_text(encoding="utf-8", errors="replace")
        log = (temporary / "LastTest.log").read_text(encoding="utf-8", errors="replace")
    except OSError as error:
        print(f"tracer_crashes_only: {error}")
        return 1
    failed = [line.split(":", 1)[1] for line in failed_lines.splitlines() if ":" in line]
    if not failed:
        print("tracer_crashes_only: no failed test is recorded")
        return 1
    sections = {}
    starts = list(SECTION.finditer(log))
    for index, start in enumerate(starts):
        end = starts[index + 1].start() if index + 1 < len(starts) else len(log)
        sections[start.group("name").strip()] = log[start.end():end]
    others = [name for name in failed if not all(text in sections.get(name.strip(), "") for text in SIGNATURE)]
    if others:
        print("tracer_crashes_only: these failed for another reason: " + ", ".join(others))
        return 1
    print("tracer_crashes_only: the leak checker's tracer crashed in: " + ", ".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
