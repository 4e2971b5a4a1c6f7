#!/usr/bin/env python3
"""Summarises a rhino-host run step by step for the demo.

    demo_summary.py HOST_OUTPUT TRACE [--first-title TEXT]

HOST_OUTPUT is what rhino-host printed; its script marks each step with the `mark` word, which
prints "[mark] TITLE (trace: N bytes)": where the renderer SDK stand-in's trace file stood when
the step began. TRACE is that file (JSON Lines, one call per line, "repeat" counting folded
calls). What came before the first mark (the load of the plug-in and the scene) is a step of its
own, titled by --first-title.

For each step: its title, the lines the host and the plug-in printed (the host's description
entries are counted, not listed), the renderer SDK calls made, counted by function name in the
order each was first called, and the usage events the support library received, each with the
properties that are its own (the ones every event carries are left out).
"""

import argparse
import json
import re
import sys

MARK = re.compile(r"^\[mark\] (?P<title>.*) \(trace: (?P<offset>\d+) bytes\)$")
# Properties every usage event carries: the summary names only an event's own.
COMMON_PROPERTIES = {"cid", "dcc_version", "env", "if_live", "platform_type", "sync_version", "zarvo_version"}


class Step:
    def __init__(self, title, offset):
        self.title = title
        self.offset = offset
        self.lines = []
        self.descriptions = 0


def read_steps(host_output, first_title):
    steps = [Step(first_title, 0)]
    with open(host_output, encoding="utf-8", errors="replace") as text:
        for line in text:
            line = line.rstrip("\n")
            mark = MARK.match(line)
            if mark:
                steps.append(Step(mark.group("title"), int(mark.group("offset"))))
            elif line.startswith("[host] "):
                steps[-1].descriptions += 1
            elif line.strip():
                steps[-1].lines.append(line)
    return steps


def count_calls(trace, begin, end):
    """Renderer SDK calls in trace bytes [begin, end): name -> count, first-called first; and how
    many lines carried protocol warnings or injected exceptions; and the usage events reported
    through the support library, in order."""
    counts = {}
    events = []
    warned = 0
    threw = 0
    trace.seek(begin)
    data = trace.read(end - begin) if end is not None else trace.read()
    for raw in data.splitlines():
        if not raw.strip():
            continue
        call = json.loads(raw)
        if call.get("lib") == "common_utils" and call.get("fn") == "ReportGA":
            args = call.get("args", {})
            own = [f"{name}={value}" for name, value in args.get("properties", []) if name not in COMMON_PROPERTIES]
            events.append(f"{args.get('event', '?')} ({', '.join(own)})" if own else args.get("event", "?"))
            continue
        if call.get("lib") != "ZarvoPlugin":
            continue
        name = call.get("fn", "?")
        counts[name] = counts.get(name, 0) + int(call.get("repeat", 1))
        warned += 1 if call.get("warn") else 0
        threw += 1 if call.get("exc") else 0
    return counts, events, warned, threw


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("host_output")
    parser.add_argument("trace")
    parser.add_argument("--first-title", default="Load the plug-in")
    args = parser.parse_args()
    # The multiplication sign whatever the locale says the terminal takes.
    sys.stdout.reconfigure(encoding="utf-8")

    steps = read_steps(args.host_output, args.first_title)
    try:
        trace = open(args.trace, "rb")
    except OSError as error:
        print(f"demo_summary: cannot read the trace: {error}", file=sys.stderr)
        return 1
    with trace:
        for number, step in enumerate(steps, start=1):
            end = steps[number].offset if number < len(steps) else None
            counts, events, warned, threw = count_calls(trace, step.offset, end)
            print(f"=== {number}. {step.title}")
            if step.descriptions:
                print(f"  [host] {step.descriptions} description entries read from the plug-in")
            for line in step.lines:
                print(f"  {line}")
            if not step.lines and not step.descriptions:
                print("  (nothing printed)")
            calls = ", ".join(f"{name} \u00d7{count}" for name, count in counts.items()) or "none"
            print(f"  renderer SDK calls: {calls}")
            if events:
                print(f"  usage events: {'; '.join(events)}")
            if warned or threw:
                print(f"  protocol warnings: {warned}, exceptions thrown on request: {threw}")
            print()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:
        # The reader stopped early (a pager, `head`): nothing left to say.
        sys.stderr.close()
        sys.exit(0)
