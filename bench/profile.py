#!/usr/bin/env python3
"""Where a run's instructions go, from a callgrind output file.

    python3 bench/profile.py CALLGRIND_OUT

Prints a Markdown table: the instructions of each call the run makes
(incdeps::run and what it calls, each with everything below it), and for the
scanner (incdeps::scan_includes) the same one level down, its own
instructions apart. Start-up and exit are everything outside incdeps::run.
Calls under 0.5 % of the total are summed in one row. The rows add up to the
total.
"""
import re
import sys
from collections import defaultdict

RUN = "incdeps::run("
SCANNER = "incdeps::scan_includes("
SMALL = 0.005


def read_profile(path):
    """Self cost per function, inclusive cost per (caller, callee), total."""
    names = {}  # "(id)" -> name, for name compression
    self_cost = defaultdict(int)
    calls = defaultdict(int)
    total = 0
    fn = cfn = None
    in_call = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            key, _, value = line.partition("=")
            if key in ("fn", "cfn", "cfi", "cfl"):
                if key in ("fn", "cfn"):
                    m = re.match(r"(\(\d+\))(?: (.*))?$", value)
                    name = value
                    if m:
                        if m.group(2) is not None:
                            names[m.group(1)] = m.group(2)
                        name = names[m.group(1)]
                    if key == "fn":
                        fn = name
                    else:
                        cfn = name
                continue
            if key == "calls":
                in_call = True
                continue
            if line[0] in "0123456789+-*":
                cost = int(line.split()[-1]) if len(line.split()) > 1 else 0
                if in_call:
                    calls[(fn, cfn)] += cost
                    in_call = False
                else:
                    self_cost[fn] += cost
                continue
            if line.startswith("summary:") or line.startswith("totals:"):
                total = int(line.split()[1])
    return self_cost, calls, total


def short(name):
    """A function's name without its parameters and namespaces."""
    name = re.sub(r"\(.*$", "", name)
    name = name.replace("(anonymous namespace)::", "")
    name = re.sub(r"^incdeps::", "", name)
    return name


def main():
    self_cost, calls, total = read_profile(sys.argv[1])
    run = [n for n in self_cost if n.startswith(RUN)] + [
        c for (_, c) in calls if c.startswith(RUN)]
    if not run:
        sys.exit("no incdeps::run in the profile (a stripped binary?)")
    run = run[0]
    run_total = sum(v for (caller, callee), v in calls.items() if callee == run)
    rows = [("start-up and exit (outside the run)", total - run_total)]
    rows.append(("the run's own instructions", self_cost[run]))
    scanner = None
    for (caller, callee), v in sorted(calls.items(), key=lambda kv: -kv[1]):
        if caller != run:
            continue
        if callee.startswith(SCANNER):
            scanner = callee
            continue
        rows.append((f"`{short(callee)}`", v))
    if scanner is not None:
        rows.append(("scanner: its own instructions (judging each `#`)", self_cost[scanner]))
        for (caller, callee), v in sorted(calls.items(), key=lambda kv: -kv[1]):
            if caller == scanner:
                rows.append((f"scanner: `{short(callee)}`", v))
    small = sum(v for _, v in rows if v < SMALL * total)
    rows = [r for r in rows if r[1] >= SMALL * total]
    rows.append(("everything else, each under 0.5 %", small))
    print("| where | instructions | share |")
    print("|---|---:|---:|")
    for label, v in rows:
        print(f"| {label} | {v / 1e6:.1f} M | {100 * v / total:.1f} % |")
    print(f"| total | {total / 1e6:.1f} M | 100.0 % |")


if __name__ == "__main__":
    main()
