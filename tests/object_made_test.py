#!/usr/bin/env python3
"""A build asks make for each source's object, and make makes an object
that has no recipe of its own by its suffix rules, from the first file of
the object's stem it finds in the order of its suffixes: incdeps must
refuse an output named so that make, asked for a source's object, would
make it from the output rather than from the source ("x.y" beside "x.s",
which BSD make compiles with yacc; "x.c" beside "x.cpp"), and accept the
others ("x.f" beside "x.c", which both makes pass by).

Over every pair of a source x.S and an output x.T, S and T each of the
suffixes either make knows and two plain ones (".txt", ".h"), or each
name GNU make's version-control rules check x.T out of (x.T,v, s.x.T,
RCS/x.T,v, RCS/x.T, SCCS/s.x.T); the source x.d/main (its object x.o,
named after the folder) beside each of those outputs, x, x.out and
x.o.out; sub/.S and sub/.T (an empty stem: both makes make sub/.o from
sub/.c); and sub/./x (its object sub/.o) beside sub/.T, sub/.out and
sub/.o.out: in a folder with the source and
a header, the output holds what incdeps writes, a makefile includes it,
and each make (GNU make, BSD make), asked for the object with its built-in
rules, must run and say something else than with the output named deps.mk
wherever incdeps refuses the pair so, and the same wherever it accepts it
(a pair it refuses for another reason is output_made_test.py's). The
output is spelled as named, from the root (GNU make then remakes it
without seeing a circle: `-o $PWD/x.S x.o` compiles the output into the
source, and the failed compile removes it), and in a folder of its own,
where it is harmless. The pairs are judged on every core at once.

Usage: object_made_test.py INCDEPS. Exits 77 when a make is missing.
"""
import concurrent.futures
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from make_database import BSD_MAKE, GNU_MAKE, clean_env  # noqa: E402
from output_made_test import checkouts, suffixes  # noqa: E402

HARMLESS = "deps.mk"
MESSAGE = "make would make the object of the source"


def object_of(source):
    """The target incdeps writes for a source: up to its last ".", then "o"."""
    return source[:source.rfind(".")] + ".o"


def make_says(make, folder, out, source):
    """What `make`, asked for the source's object, runs or says, the
    output's name written OUT, and its status when it fails."""
    include = '.include "%s"' % out if make == BSD_MAKE else "include %s" % out
    goal = object_of(source)
    with open(os.path.join(folder, "Makefile"), "w") as f:
        f.write("all: %s\n%s\n" % (goal, include))
    with open(os.path.join(folder, out), "w") as f:
        f.write("# a dependency file\n\n%s: h.h\n\n%s: %s\n" % (goal, out, source))
    # Written again each time: remaking the included output, GNU make runs
    # what it makes it from, even with -n, and a failed compile of the
    # output into the source "x.o" removes it.
    for name, text in ((source, '#include "h.h"\n'), ("h.h", "")):
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
        os.utime(os.path.join(folder, name), (1e9 + 100, 1e9 + 100))
    os.utime(os.path.join(folder, out), (1e9 + 200, 1e9 + 200))
    run = subprocess.run([make, "-n", goal], cwd=folder, capture_output=True, text=True,
                         env=clean_env(folder), timeout=120)
    if os.path.lexists(os.path.join(folder, out)):  # a failed recipe may remove it
        os.remove(os.path.join(folder, out))
    # "is up to date" and "Nothing to be done" say the same: nothing runs.
    said = "\n".join(line for line in (run.stdout + run.stderr).splitlines()
                     if not re.search(r"is up to date\.$|Nothing to be done", line))
    said = said.replace(out, "OUT").replace(folder + "/", "")
    return said + ("status %d" % run.returncode if run.returncode else "")


def fresh(folder):
    for below in ("RCS", "SCCS", "sub/RCS", "sub/SCCS", "elsewhere/RCS", "elsewhere/SCCS",
                  "elsewhere/sub", "x.d"):
        os.makedirs(os.path.join(folder, below))


def judge(incdeps, folder, source, out):
    """The failures of one pair, each a line."""
    fresh(folder)
    makes = (GNU_MAKE, BSD_MAKE)
    harmless = [make_says(make, folder, HARMLESS, source) for make in makes]
    failures, harmed = [], False
    for spelled in (out, os.path.join(folder, out), os.path.join("elsewhere", out)):
        # In a folder of its own, the output is harmless.
        harmful = [os.path.basename(make) for make, said in zip(makes, harmless)
                   if not spelled.startswith("elsewhere/") and
                   make_says(make, folder, spelled, source) != said]
        harmed = harmed or bool(harmful)
        run = subprocess.run([incdeps, "-o", spelled, source], cwd=folder, capture_output=True,
                             text=True)
        refused = run.returncode == 1 and MESSAGE in run.stderr
        pair = "-o %s %s" % (spelled.replace(folder + "/", "@/"), source)
        if run.returncode not in (0, 1):
            failures.append("%s: status %d, %s" % (pair, run.returncode, run.stderr.strip()))
        elif harmful and run.returncode == 0:
            failures.append("%s: accepted, but %s makes the object from the output" % (
                pair, " and ".join(harmful)))
        elif refused and not harmful:
            failures.append("%s: refused, but no make makes the object from it" % pair)
        if run.returncode == 0:
            os.remove(os.path.join(folder, spelled))
    shutil.rmtree(folder)
    return failures, bool(harmed)


def main():
    if not GNU_MAKE or not BSD_MAKE:
        print("GNU make and BSD make are needed")
        return 77
    incdeps = os.path.realpath(sys.argv[1])
    all_suffixes = sorted(set(suffixes()) | {".h"})
    names = ["x" + s for s in all_suffixes]
    pairs = [(s, t) for s, t in itertools.product(names, names) if s != t and t != "x.o"]
    # And the output a version-control file GNU make checks x.T out of.
    pairs += [(s, file_of(t)) for s, t in itertools.product(names, names)
              for file_of, _ in checkouts() if s != file_of(t)]
    # And a source whose last "." is in a folder's name, x.d/main, whose
    # object is x.o: beside any of the outputs above, or a copy.
    pairs += [("x.d/main", t) for t in ["x", "x.out", "x.o.out"] + names + [
        file_of(t) for t in names for file_of, _ in checkouts()]]
    # And the empty stem, in a folder: sub/.S, whose object is sub/.o.
    names = ["sub/" + s for s in all_suffixes]
    pairs += [(s, t) for s, t in itertools.product(names, names) if s != t and t != "sub/.o"]
    # And an empty stem after a "." folder: sub/./x, whose object is sub/.o.
    pairs += [("sub/./x", t) for t in names + ["sub/.out", "sub/.o.out"]]
    top = tempfile.mkdtemp(prefix="incdeps-object-made-")
    try:
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            results = list(pool.map(
                lambda item: judge(incdeps, os.path.join(top, str(item[0])), *item[1]),
                enumerate(pairs)))
    finally:
        shutil.rmtree(top, ignore_errors=True)
    failures = [f for found, _ in results for f in found]
    for f in failures:
        print("FAIL:", f)
    print("%d pairs, %d where a make, asked for the object, does otherwise, %d failures" % (
        len(pairs), sum(harmed for _, harmed in results), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
