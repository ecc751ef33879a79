"""Which paths of real source trees incdeps refuses, and why make would
harm a build with them: run by bench/refusals.sh.

Usage: refusals.py INCDEPS NAME=TARBALL...

Each tarball's files (folders left out, the tree's own top folder cut off,
as a build names them) are given to incdeps as sources, with -o, many to a
run (a refusal names the first refused source; the run goes on after it),
and as include names of one source. Each refused path is judged by
tests/make_database.py in what incdeps would have written for it: its
witness is the first harm a make finds, or "no witness" (refused in vain).
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from make_database import Judge, object_name, rule_text, run, shown  # noqa: E402

CHUNK = 4000


def paths_of(tarball):
    listing = subprocess.run(["tar", "-tf", tarball], capture_output=True, check=True).stdout
    paths = []
    for line in listing.split(b"\n"):
        if not line or line.endswith(b"/"):
            continue
        cut = line.split(b"/", 1)
        if len(cut) == 2 and cut[1]:
            paths.append(cut[1])
    return paths


def refused_sources(incdeps, paths, folder):
    """The paths incdeps refuses as sources with -o. Names are judged
    before any file is opened, so the files need not be there."""
    refused, i = [], 0
    while i < len(paths):
        chunk = paths[i:i + CHUNK]
        r = run([incdeps, b"-o", b"out.mk", b"--"] + chunk, folder)
        if r.returncode != 1 or b"Is a directory" in r.stderr:
            i += len(chunk)
            continue
        shown_name = r.stderr.split(b": ", 1)[0]
        at = next((k for k, p in enumerate(chunk)
                   if p.replace(b"\n", b"?").replace(b"\r", b"?") == shown_name), None)
        if at is None:  # the message names no source: judged one by one
            for p in chunk:
                if run([incdeps, b"-o", b"out.mk", b"--", p], folder).returncode == 1:
                    refused.append(p)
            i += len(chunk)
            continue
        refused.append(chunk[at])
        i += at + 1
    return refused


def left_out_includes(incdeps, paths, folder):
    names = [p for p in paths if b'"' not in p and b"\n" not in p and b"\r" not in p]
    with open(os.path.join(folder, "src.c"), "wb") as f:
        f.write(b"".join(b'#include "' + p + b'"\n' for p in names))
    r = run([incdeps, b"src.c"], folder)
    os.remove(os.path.join(folder, "src.c"))
    line = r.stdout.split(b"\n\n")[1].rstrip(b"\n") if b"\n\n" in r.stdout else b""
    listed = {n.replace(b"$$", b"$") for n in line.split(b" ")[1:]}
    return [p for p in names if p not in listed]


def witness(judge, rules, files, exact=False):
    text = b"".join(rule_text(t, p) + b"\n" for t, p in rules)
    harm = judge(text, rules, files, exact)
    return harm[0] if harm else "no witness: refused in vain"


def main():
    incdeps = os.path.realpath(sys.argv[1])
    top = tempfile.mkdtemp(prefix="incdeps-refusals-")
    judge = Judge(os.path.join(top, "judge"))
    os.makedirs(judge.top)
    folder = os.path.join(top, "run")
    os.makedirs(folder)
    totals = [0, 0, 0, 0]
    rows = []
    try:
        for spec in sys.argv[2:]:
            name, tarball = spec.split("=", 1)
            paths = paths_of(tarball)
            sources = refused_sources(incdeps, paths, folder)
            includes = left_out_includes(incdeps, paths, folder)
            rows.append((name, len(paths), len(sources), len(includes)))
            totals = [totals[0] + len(paths), totals[1] + len(sources),
                      totals[2] + len(includes), totals[3]]
            for p in sources:
                rules = [(object_name(p), [b"hdr.h"]), (b"out.mk", [p])]
                print("%s: source %s: %s" % (name, shown(p), witness(
                    judge, rules, [p, b"hdr.h"])))
            for p in includes:
                print("%s: include name %s: %s" % (name, shown(p), witness(
                    judge, [(b"src.o", [p])], [b"src.c"], exact=True)))
    finally:
        subprocess.run(["rm", "-rf", top])
    print()
    print("| tree | paths | refused as a source (with -o) | left out as an include name |")
    print("|---|---:|---:|---:|")
    for name, n, s, i in rows:
        print("| %s | %d | %d (%.4f %%) | %d (%.4f %%) |" % (name, n, s, 100.0 * s / max(n, 1),
                                                        i, 100.0 * i / max(n, 1)))
    n, s, i, _ = totals
    print("| all | %d | %d (%.4f %%) | %d (%.4f %%) |" % (n, s, 100.0 * s / max(n, 1), i,
                                                     100.0 * i / max(n, 1)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
