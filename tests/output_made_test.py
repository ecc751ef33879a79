#!/usr/bin/env python3
"""The output is the last rule's target, which GNU make remakes where a
makefile includes it, from the rules it has: incdeps must refuse an output
that make would make from one of the sources (compile, link, generate or
copy into it), and accept the others.

Over every pair of a source x.S and an output x.T, x, x.T.out, x.out or
x.S.out, with S and T each of the suffixes make knows (GNU make's built-in
suffix rules, BSD make's known suffixes) and a plain one: in a folder with
the source, a header and the output older than both, the output is written
as incdeps would write it (the source's object with the header, then the
last rule), a makefile includes it after a first rule that does nothing,
and GNU make, asked for nothing, must run no command and stop on nothing
exactly when incdeps accepts the pair. The source's object itself is
refused whatever makes it (the build's own rule may), and a source with no
suffix has no object; both are left out, as is an output that is the source.

Usage: output_made_test.py INCDEPS. Exits 77 when GNU make is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from make_database import GNU_MAKE  # noqa: E402

TABLES = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "src",
                      "make_tables.cpp")


# Refused in vain: GNU make's database holds the rule ".lm.m", but ".lm" is
# none of its suffixes, so the rule never applies; the code's table keeps
# every rule of the database.
IN_VAIN = {("x.m", "x.lm"), ("x.m.out", "x.lm")}


def suffixes():
    """Every suffix of the code's tables of both makes, and a plain one."""
    text = open(TABLES).read()
    found = set()
    for name in ("bsd_suffix_table", "gnu_suffix_rule_table"):
        table = re.search(r"%s\[\] = \{(.*?)\};" % name, text, re.S).group(1)
        for rule in re.findall(r'"([^"]*)"', table):
            found.update("." + s for s in rule.split(".")[1:])
    return sorted(found) + [".txt"]


def main():
    if not GNU_MAKE:
        print("GNU make is needed")
        return 77
    incdeps = os.path.realpath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="incdeps-output-made-")
    failures, tried, refused = [], 0, 0
    try:
        all_suffixes = suffixes()
        for s in all_suffixes:
            source = "x" + s
            outputs = ["x", "x.out", source + ".out"] + [
                "x" + t for t in all_suffixes] + ["x" + t + ".out" for t in all_suffixes]
            for out in sorted(set(outputs) - {source, "x.o"}):
                tried += 1
                folder = os.path.join(top, "pair")
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                for name, text in ((source, '#include "h.h"\n'), ("h.h", "")):
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(text)
                run = subprocess.run([incdeps, "-o", out, "--", source], cwd=folder,
                                     capture_output=True, text=True)
                if run.returncode not in (0, 1):
                    failures.append("-o %s %s: status %d, %s" % (out, source, run.returncode,
                                                                run.stderr.strip()))
                    continue
                was_refused = run.returncode == 1
                refused += was_refused
                with open(os.path.join(folder, out), "w") as f:
                    f.write("# a dependency file\n\nx.o: h.h\n\n%s: %s\n" % (out, source))
                os.utime(os.path.join(folder, out), (1e9, 1e9))
                with open(os.path.join(folder, "Makefile"), "w") as f:
                    f.write("all: ;\ninclude %s\n" % out)
                make = subprocess.run([GNU_MAKE, "-n"], cwd=folder, capture_output=True,
                                      text=True, timeout=120)
                said = [line for line in make.stdout.splitlines()
                        if not re.search(r"is up to date\.$|Nothing to be done", line)]
                harmed = bool(said) or make.returncode != 0
                if harmed != was_refused and (out, source) not in IN_VAIN:
                    failures.append("-o %s %s: %s, but GNU make %s" % (
                        out, source, "refused" if was_refused else "accepted",
                        "ran %r" % ("; ".join(said) or make.stderr.strip())[:200]
                        if harmed else "makes nothing of it"))
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    print("%d pairs, %d refused, %d failures" % (tried, refused, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
