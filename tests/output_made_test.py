#!/usr/bin/env python3
"""The output is the last rule's target, which GNU make remakes where a
makefile includes it, from the rules it has: incdeps must refuse an output
that make would make from one of the sources (compile, link, generate or
copy into it), and accept the others.

Over every pair of a source x.S and an output x.T, x, x.T.out, x.out or
x.S.out, with S and T each of the suffixes make knows (GNU make's built-in
suffix rules, BSD make's known suffixes) and a plain one: in a folder with
the source and a header, the output is written as incdeps would write it
(the source's object with the header, then the last rule), a makefile
includes it after a first rule that does nothing and the build's rule for
its objects ("%.o: %.S"), and GNU make, asked for nothing, with the output
older than the sources (one was edited) and newer (it was just written),
must run no command, say nothing and stop on nothing exactly when incdeps
accepts the pair. The source's object itself is refused whatever makes it
(the build's own rule may), and a source with no suffix has no object; both
are left out, as is an output that is the source. Each pair is spelled six
ways: both names from the working folder, the output from the root, the
source from the root, the output through a symbolic link to the folder,
the output in a folder of its own (then harmless), and the output named
deps.mk, a symbolic link to the pair's output, which the build then asks
for (as it does for an object or a program). Spelled alike, a
source made from the output is a circle, which GNU make drops with a
warning.

Then GNU make's version-control rules ("%:: s.%", "%:: RCS/%,v"...), which
check a file out of an existing one: for the sources x.c, x.o, x.y and
x.txt, the output is each rule's name for the source or for x, x.S (S each
suffix), which make may make the source from; and the source is each
rule's name for the output x, x.S, which make may make from it. Then the
copies x.out, x.c.out, x.o.out, x.s.out, x.y.out as the source ("%.out: %"),
beside the output x or x.S. A pair refused because make, asked for the
source's object, would make it from the output is judged by asking each
make for that object, with the output and with its text under a harmless
name. The pairs are judged on every core at once.

Usage: output_made_test.py INCDEPS. Exits 77 when GNU make is missing.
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
from make_database import BSD_MAKE, GNU_MAKE  # noqa: E402

TABLES = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "src",
                      "make_tables.cpp")


# A refusal this judge, asking for nothing, does not see: asked for the
# source's object, make would make it from the output.
OBJECT_MADE = "make would make the object of the source"
# The output's own name where it is a symbolic link to the pair's output.
LINK = "deps.mk"
# Refused in vain: the object of x.out, which the build's own rule would
# make under either spelling, has here only the written rule, under one
# (IN_VAIN_AS_SPELLED, "@/" the pair's folder spelled from the root, "here/"
# a link to it).
# The output x.out is refused for any source with an object: GNU make
# copies the program x to it ("%.out: %"), linked from x.o ("%: %.o"), but
# only where a makefile names the program, as a build of it does; this
# makefile names none (PROGRAM_COPIED).
PROGRAM_COPIED = "x.out"
IN_VAIN_AS_SPELLED = {("@/x", "x.out"), ("x", "@/x.out"), ("@/x.o.out", "x.out"),
                      ("x.o.out", "@/x.out"), ("here/x.o.out", "x.out")}


def suffixes():
    """Every suffix of the code's tables of both makes, and a plain one."""
    text = open(TABLES).read()
    found = set()
    for name in ("bsd_suffix_table", "gnu_suffix_rule_table"):
        table = re.search(r"%s\[\] = \{(.*?)\};" % name, text, re.S).group(1)
        for rule in re.findall(r'"([^"]*)"', table):
            found.update("." + s for s in rule.split(".")[1:])
    return sorted(found) + [".txt"]


def make_says(folder, sources, out, older, goals=()):
    """What GNU make, asked for `goals` (nothing: its first rule), runs or
    says, and its status when it fails, with the output older or newer than
    the sources."""
    for name in sources:
        os.utime(os.path.join(folder, name), (1e9 + 100, 1e9 + 100))
    os.utime(os.path.join(folder, out), (1e9, 1e9) if older else (1e9 + 200, 1e9 + 200))
    make = subprocess.run([GNU_MAKE, "-n", *goals], cwd=folder, capture_output=True, text=True,
                          timeout=120)
    said = [line for line in make.stdout.splitlines()
            if not re.search(r"is up to date\.$|Nothing to be done", line)]
    said += make.stderr.splitlines()
    return said + ["status %d" % make.returncode] if make.returncode != 0 else said


def object_says(make, folder, included, goal):
    """What `make`, asked for the object `goal` with its built-in rules,
    runs or says, the included file's name written OUT."""
    include = '.include "%s"' % included if make == BSD_MAKE else "include %s" % included
    with open(os.path.join(folder, "Makefile"), "w") as f:
        f.write("all: %s\n%s\n" % (goal, include))
    run = subprocess.run([make, "-n", goal], cwd=folder, capture_output=True, text=True,
                         timeout=120)
    said = (run.stdout + run.stderr).replace(folder + "/", "").replace(included, "OUT")
    return said + ("status %d" % run.returncode if run.returncode else "")


def object_harmed(folder, out_name, source_name):
    """Whether either make, asked for the source's object, runs or says
    other than with the output's text in a file of a harmless name (the
    refusal `make would make the object of the source`, which
    object_made_test.py judges for every pair as named)."""
    goal = os.path.splitext(source_name)[0] + ".o"
    makes = [m for m in (GNU_MAKE, BSD_MAKE) if m]
    said = [object_says(make, folder, out_name, goal) for make in makes]
    out_file = os.path.realpath(os.path.join(folder, out_name))
    text = open(out_file).read()
    for name in {out_file, os.path.join(folder, out_name)}:
        if os.path.lexists(name):
            os.remove(name)
    with open(os.path.join(folder, "harmless.mk"), "w") as f:
        f.write(text.replace("\n%s: " % out_name, "\nharmless.mk: "))
    return said != [object_says(make, folder, "harmless.mk", goal) for make in makes]


def checkouts():
    """GNU make's version-control rules, from the code's table: each a
    function from a file's name to its version-control file's, and whether
    the rule checks out only a missing file."""
    text = open(TABLES).read()
    table = re.search(r"gnu_checkout_rule_table\[\] = \{(.*?)\};", text, re.S).group(1)
    return [((lambda name, p=below + before + "%" + after: p.replace("%", name)), missing == "true")
            for below, before, after, missing in
            re.findall(r'\{"([^"]*)", "([^"]*)", "([^"]*)", (true|false)\}', table)]


def pairs():
    """Every (output, source) pair judged: the output beside the source
    under each of the suffixes, and, for a few sources, each of them and
    each name of their suffixes as a version-control file of the other."""
    all_suffixes = suffixes()
    for s in all_suffixes:
        source = "x" + s
        outputs = ["x", "x.out", source + ".out"] + [
            "x" + t for t in all_suffixes] + ["x" + t + ".out" for t in all_suffixes]
        for out in sorted(set(outputs) - {source, "x.o"}):
            yield out, source
    # The output a version-control file of the source or of a file make
    # makes it from (x.c from x.y from s.x.y), and the source one of the
    # output or of a file make makes it from.
    names = ["x"] + ["x" + t for t in all_suffixes]
    # A copy as the source ("%.out: %"), of the output or of a file make
    # makes from it (but its object, as above).
    for source, out in itertools.product(("x.out", "x.c.out", "x.o.out", "x.s.out", "x.y.out"),
                                         names):
        if out != os.path.splitext(source)[0] + ".o":
            yield out, source
    for source in ("x.c", "x.o", "x.y", "x.txt"):
        for name, (file_of, _) in itertools.product(names, checkouts()):
            yield file_of(name), source
            yield name, file_of(source)


def judge(incdeps, folder, out, source, spelling):
    """Whether incdeps refused the pair, whether GNU make was harmed by its
    output, and what it said; or a failure's text."""
    os.makedirs(folder)
    for name, text in ((source, '#include "h.h"\n'), ("h.h", "")):
        os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    os.symlink(".", os.path.join(folder, "here"))
    for sub in ("SCCS", "RCS", "sub/SCCS", "sub/RCS"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    out_name = {"output": os.path.join(folder, out), "link": os.path.join("here", out),
                "elsewhere": os.path.join("sub", out), "named": LINK}.get(spelling, out)
    # Named otherwise, the output is a link to the pair's output, and the
    # build asks for that file, as it does for an object or a program.
    goals = ("all", out) if spelling == "named" else ()
    if spelling == "named":
        os.symlink(out, os.path.join(folder, LINK))
    source_name = os.path.join(folder, source) if spelling == "source" else source
    run = subprocess.run([incdeps, "-o", out_name, "--", source_name], cwd=folder,
                         capture_output=True, text=True)
    pair = "-o %s %s" % (out_name, source_name)
    if run.returncode not in (0, 1):
        return pair, "status %d, %s" % (run.returncode, run.stderr.strip())
    was_refused = run.returncode == 1
    # The build's own rule for its objects (none from an object, or from a
    # copy, whose rule "%.out: %" would then make every name).
    suffix = os.path.splitext(source)[1]
    build = "%%.o: %%%s ; : build $@\n" % suffix if suffix not in (".o", ".out") else ""
    with open(os.path.join(folder, out_name), "w") as f:
        f.write("# a dependency file\n\n%s.o: h.h\n\n%s: %s\n" % (
            os.path.splitext(source_name)[0], out_name, source_name))
    with open(os.path.join(folder, "Makefile"), "w") as f:
        f.write("all: ;\n%sinclude %s\n" % (build, out_name))
    # Older than the sources, as once one is edited; newer, as just written.
    said = make_says(folder, [source, "h.h"], out_name, True, goals)
    said = said or make_says(folder, [source, "h.h"], out_name, False, goals)
    harmed = bool(said)
    if was_refused and not harmed and OBJECT_MADE in run.stderr:
        harmed = object_harmed(folder, out_name, source_name)
        said = ["asked for the object, a make makes it from the output"] if harmed else []
    as_listed = tuple(n.replace(folder + "/", "@/") for n in (out_name, source_name))
    # And the output x.o for a source in RCS/, which GNU make would make
    # from it through a file checked out of it (x.c out of RCS/x.c): it
    # takes the rule "%:: RCS/%" for x.o, as RCS/x.o is a target of the file
    # (the source's object), and checks out nothing, x.o being there.
    in_vain = (as_listed in IN_VAIN_AS_SPELLED or (out == "x.o" and source.startswith("RCS/")) or
               (out == PROGRAM_COPIED and was_refused and not harmed))
    if harmed != was_refused and not in_vain:
        return pair, "%s, but GNU make %s" % (
            "refused" if was_refused else "accepted",
            "said %r" % "; ".join(said)[:200] if harmed else "makes nothing of it")
    return pair, was_refused


def main():
    if not GNU_MAKE:
        print("GNU make is needed")
        return 77
    incdeps = os.path.realpath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="incdeps-output-made-")
    work = [(out, source, spelling) for out, source in dict.fromkeys(pairs())
            for spelling in ("", "output", "source", "link", "elsewhere", "named")]
    try:
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            results = list(pool.map(
                lambda item: judge(incdeps, os.path.join(top, str(item[0])), *item[1]),
                enumerate(work)))
    finally:
        shutil.rmtree(top, ignore_errors=True)
    failures = ["%s: %s" % r for r in results if not isinstance(r[1], bool)]
    refused = sum(r[1] is True for r in results)
    for f in failures:
        print("FAIL:", f)
    print("%d pairs as spelled, %d refused, %d failures" % (len(work), refused, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
