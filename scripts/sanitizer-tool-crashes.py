#!/usr/bin/env python3
"""Reads CTest's LastTest.log and says whether every failed test failed only because the leak
checker itself crashed after the test had passed ("LeakSanitizer has encountered a fatal
error", from a tracer that caught a signal while scanning). Exit 0 and the names when so; exit 1
when any failure is of another kind (or nothing failed), so the run's verdict stands."""
import re
import sys

TOOL_CRASH = "LeakSanitizer has encountered a fatal error"


def failed_blocks(text):
    blocks = re.split(r"^(?=\d+/\d+ Testing: )", text, flags=re.M)
    for block in blocks:
        head = re.match(r"\d+/\d+ Testing: (.+)", block)
        if head and "\nTest Failed." in block:
            yield head.group(1).strip(), block


def main(path):
    with open(path, encoding="utf-8", errors="replace") as log:
        text = log.read()
    failures = list(failed_blocks(text))
    if not failures:
        return 1
    for name, block in failures:
        passed = "[  PASSED  ]" in block and "[  FAILED  ]" not in block
        leaked = "ERROR: LeakSanitizer: detected memory leaks" in block
        if not (passed and TOOL_CRASH in block and not leaked):
            print(f"{name}: a real failure", file=sys.stderr)
            return 1
    for name, _ in failures:
        print(f"{name}: passed, then the leak checker crashed on its own; running it again")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
