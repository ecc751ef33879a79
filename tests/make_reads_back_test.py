#!/usr/bin/env python3
"""Asks GNU make and BSD make how they read the names incdeps writes.

Generates names (every byte 1-255 inside a name, at its start and at its end,
pairs of make-significant bytes, both makes' special target and source names,
make functions, archive members, line breaks, directive words, suffix rules,
hostile names found before), puts them through incdeps as include names, as
source names and as the -o path, and as the program name in the header, and
asks real GNU make (with and without .SECONDEXPANSION:) and real bmake, each
in a sandbox folder, how they read the file incdeps wrote (make_judges.py
says how they are asked). make_words_test.py composes the hazardous words of
names with every blank of both makes.

What must hold:
- every include name incdeps writes is read back by all three as exactly that
  file name; every byte and rule by which incdeps leaves names out has a
  witness, a name left out for that reason alone that some make misreads;
- every name from the command line that incdeps accepts is read back exactly,
  or holds a byte that doc/make-names.md says make merely misreads, and even
  then no recipe, variable, rule, directive or line comes from the written
  file; every name it refuses is one that some make misreads, and the refusal
  is one line on standard error, status 1, with nothing opened or created;
- the header stays one comment line whatever the program name holds;
- no make run creates anything in its sandbox (the names carry "touch PWNED").

Usage: make_reads_back_test.py INCDEPS. Exits 77 when make or bmake is missing.
"""
import os
import sys
import tempfile

from make_judges import *  # noqa: F401,F403 (the judges and the generated names' parts)

# What doc/make-names.md says make merely misreads in a name from the command
# line, which incdeps therefore writes as it is: blanks (BSD make's include
# VT and FF), "#", "|", "$", globs, "~", "\\", and a "(" that begins a word
# (BSD make reads it in a target as an archive member of a library with no
# name).
# A name with none of them must be read back exactly.
MISREAD_BYTES = set(b" \t\v\f#|$*?[{~\\(")


def include_names():
    """{name: family} for the include-name families."""
    names = {}
    for b in range(0, 256):
        c = bytes([b])
        if c in b" \t\n":  # blanks and tabs end the name's word, LF its line
            continue
        names.setdefault(b"a" + c + b"z.h", "inside")
        names.setdefault(c + b"/z.h", "first")
        names.setdefault(b"az" + c, "last")
        if c not in b"./":  # folders
            names.setdefault(c, "alone")
    for b1 in SIGNIFICANT:
        for b2 in SIGNIFICANT:
            if bytes([b1]) not in b" \t" and bytes([b2]) not in b" \t":
                names.setdefault(b"a" + bytes([b1, b2]) + b"z.h", "pair")
    for word in GNU_DIRECTIVES + [b"." + w for w in BSD_DIRECTIVES]:
        names.setdefault(word, "word")
    # Headers that a make makes when they are missing, by its own rules (GNU
    # make's suffix rules, BSD make's .END), and names of the same shape
    # that no make does.
    for name in MADE:
        names.setdefault(name, "made")
    for family, group in (("special", SPECIAL), ("look-alike", LOOK_ALIKES),
                          ("function", FUNCTIONS), ("archive", ARCHIVES),
                          ("library", LIBRARIES), ("glob", GLOBS), ("tilde", TILDES),
                          ("ordinary", ORDINARY)):
        for name in group:
            names.setdefault(name, family)
    return names


def command_line_names():
    """{name: family} for names from the command line (as sources; the output
    path gets each with ".mk" for ".c")."""
    names = {}
    for b in range(1, 256):
        c = bytes([b])
        if c == b"/":
            continue
        names.setdefault(b"a" + c + b"z.c", "inside")
        names.setdefault(c + b"a.c", "first")
        names.setdefault(b"az" + c, "last")
        if c != b".":
            names.setdefault(c, "alone")
    for b1 in SIGNIFICANT:
        for b2 in SIGNIFICANT:
            if b"/" not in bytes([b1, b2]):
                names.setdefault(b"a" + bytes([b1, b2]) + b"z.c", "pair")
    for word in GNU_DIRECTIVES:
        for name in (word + b" x.c", b"  " + word + b"\tx.c", word + b"x.c", word + b".c",
                     word):
            names.setdefault(name, "directive")
    for word in BSD_DIRECTIVES:
        for name in (b"." + word + b" x.c", b". " + word + b" x.c", b"." + word + b"x.c",
                     b"." + word + b".c", b"." + word):
            names.setdefault(name, "directive")
    for name in SPECIAL + LOOK_ALIKES:
        names.setdefault(name, "special")
        names.setdefault(name + b".c", "special")
    for name in (b".c", b".c.c", b".y.c", b".h", b".o", b".a", b".c.o", b".foo.c", b".depend",
                 b".deps.mk", b".hidden", b"x.c.c"):
        names.setdefault(name, "suffix")
    hostile = [b"\nX != touch PWNED\n#.c", b"x`touch${IFS}PWNED`.a(a.c)", b"CC=sh evil.sh #.c",
               b"a;touch PWNED.c", b"\ttouch PWNED.c", b"x.c\r\n\ttouch PWNED", b"lib(a.c)",
               b"%.c", b"all::.c", b"a.c | b.c", b"a b.c", b" a.c", b"a.c ", b"a.c\t",
               b"-x.c", b"~/x.c", b"~", b"C:/x.c", b"C:\\x.c", b"x\\", b"x\\ y.c"]
    for name in hostile + FUNCTIONS + ARCHIVES + GLOBS + TILDES + ORDINARY:
        if not name.startswith(b"-") and name not in (b".", b"..") and not name.startswith(b"/"):
            names.setdefault(name.replace(b".h", b".c"), "named")
    return names


def check_include_names(sandbox, work, misread):
    names = include_names()
    folder = fresh_folder(work, "includes")
    open(os.path.join(folder, "s.c"), "wb").write(
        b"".join(b'#include "' + n + b'"\n' for n in names))
    r = incdeps([b"s.c"], folder)
    if r.returncode != 0:
        return fail("incdeps over the include names: status %d" % r.returncode)
    rule = r.stdout.split(b"\n\n")[1]
    listed = [n.replace(b"$$", b"$") for n in rule[len(b"s.o:"):].split(b" ")[1:]]
    if listed != [n for n in names if n in set(listed)]:
        return fail("incdeps listed names that are not the include names, or out of order")
    left = [n for n in names if n not in set(listed)]
    for name in ORDINARY:
        if name not in listed:
            fail("include name %s, an ordinary name, is left out" % shown(name))

    read_exactly(sandbox, [r.stdout], [Rule(b"s.o", listed)], listed, "include name",
                 [(n, [b"s.o: " + as_written(n) + b"\n"], [Rule(b"s.o", [n])]) for n in listed])

    # Each byte and rule that leaves names out has a witness that make misreads.
    left_bytes = {n[1] for n in left if names[n] == "inside"}
    companions = {ord("["): [b"x[ab].h", b"x[!a].h"], ord("{"): [b"x{a,b}.h"]}
    for b in sorted(left_bytes):
        witnesses = [b"a" + bytes([b]) + b"z.h"] + companions.get(b, [])
        if not any(misread.prerequisite(w) for w in witnesses):
            fail("byte %s is left out of include names, but no make misreads %s" %
                 (shown(bytes([b])), " or ".join(shown(w) for w in witnesses)))
    # A listed header that a make makes when it is missing runs that recipe.
    for name in listed:
        if names[name] == "made":
            why = misread.prerequisite(name)
            if why:
                fail("include name %s is listed, but %s" % (shown(name), why))
    for name in left:
        if names[name] in ("first", "last", "alone", "word", "library", "made") and \
                not set(name) & left_bytes:
            if not misread.prerequisite(name):
                fail("include name %s is left out, but every make reads it back" % shown(name))
        if names[name] in ("function", "archive", "special") and set(name) & left_bytes:
            continue  # left out for a byte witnessed above
        if names[name] == "special" and not misread.prerequisite(name):
            print("note: %s is left out as a special name; no make here misreads it" %
                  shown(name))
    print("include names: %d generated, %d listed and read back exactly, %d left out" %
          (len(names), len(listed), len(left)))
    print("  bytes left out: %s" % shown(bytes(sorted(left_bytes))))
    print("  left out for their place or as a word: %s" % " ".join(
        shown(n) for n in left
        if names[n] in ("first", "last", "alone", "tilde", "library", "word", "made")
        and not set(n) & left_bytes))


def check_sources(sandbox, work, misread):
    folder = fresh_folder(work, "sources")
    names = command_line_names()
    made = make_files(folder, [n for n in names if not n.startswith(b"-")],
                      b'#include "h.h"\n')
    accepted, refused = [], []
    before = set(os.listdir(folder))
    for name in made:
        r = incdeps([b"-o", b"out.mk", name], folder)
        if r.returncode == 0:
            accepted.append(name)
            os.remove(os.path.join(folder, "out.mk"))
        else:
            refused.append(name)
            check_refusal(r, name, folder, before, "source")
    # One rule per target: a name whose target is another's, or another
    # file's name, is not put to make (make would merge the rules).
    exact, misreadable, targets = [], [], set()
    for name in accepted:
        if object_name(name) in targets or object_name(name) in (b"out.mk", b"h.h"):
            continue
        targets.add(object_name(name))
        (misreadable if set(name) & MISREAD_BYTES else exact).append(name)

    if incdeps([b"-o", b"out.mk"] + exact, folder).returncode != 0:
        return fail("incdeps over the accepted sources failed")
    rules = [Rule(object_name(n), [b"h.h"]) for n in exact] + [Rule(b"out.mk", exact)]
    single = [(n, [b"%s: h.h\n\nout.mk: %s\n" % (as_written(object_name(n)), as_written(n))],
               [Rule(object_name(n), [b"h.h"]), Rule(b"out.mk", [n])]) for n in exact]
    written = open(os.path.join(folder, "out.mk"), "rb").read()
    read_exactly(sandbox, [written], rules, exact, "source", single)

    if incdeps([b"-o", b"out.mk"] + misreadable, folder).returncode != 0:
        return fail("incdeps over the sources make merely misreads failed")
    written = open(os.path.join(folder, "out.mk"), "rb").read()
    goals = [object_name(n) for n in misreadable] + [b"out.mk"]
    for make in MAKES:
        why = sandbox.harmless(make, [written], goals, misreadable)
        if why:
            for n in misreadable:
                w = b"%s: h.h\n\nout.mk: %s\n" % (as_written(object_name(n)), as_written(n))
                why1 = sandbox.harmless(make, [w], [object_name(n), b"out.mk"], [n])
                if why1:
                    fail("source %s: %s takes more than a name from it: %s" %
                         (shown(n), make.label, why1))

    necessary(refused, names, misread.source, "source", work)
    print("sources: %d generated, %d accepted (%d read back exactly, %d merely misread), "
          "%d refused" % (len(made), len(accepted), len(exact), len(misreadable), len(refused)))
    return accepted, refused


def check_outputs(sandbox, work, misread):
    folder = fresh_folder(work, "outputs")
    paths = [n[:-2] + b".mk" if n.endswith(b".c") else n for n in command_line_names()]
    # "-" cannot be a goal on make's command line.
    paths = list(dict.fromkeys(p for p in paths if not p.startswith(b"-o") and p != b"-"))
    open(os.path.join(folder, "h.h"), "wb").write(b"")
    accepted, refused, written = [], [], []
    for i, path in enumerate(paths):
        source = b"s%d.c" % i
        open(os.path.join(folder.encode(), source), "wb").write(b'#include "h.h"\n')
        try:
            os.makedirs(os.path.dirname(os.path.join(folder.encode(), path)), exist_ok=True)
        except OSError:
            pass
        before = set(os.listdir(folder))
        r = incdeps([b"-o", path, source], folder)
        if r.returncode == 1:
            refused.append(path)
            check_refusal(r, path, folder, before, "output")
            continue
        accepted.append(path)
        target = os.path.join(folder.encode(), path)
        if r.returncode == 0 and os.path.isfile(target):
            written.append((path, i, open(target, "rb").read()))
            os.remove(target)
    exact = [w for w in written if not set(w[0]) & MISREAD_BYTES]
    misreadable = [w for w in written if set(w[0]) & MISREAD_BYTES]
    rules = []
    for path, i, _ in exact:
        rules += [Rule(b"s%d.o" % i, [b"h.h"]), Rule(path, [b"s%d.c" % i])]
    read_exactly(sandbox, [w[2] for w in exact], rules, [w[0] for w in exact], "output",
                 [(p, [w], [Rule(b"s%d.o" % i, [b"h.h"]), Rule(p, [b"s%d.c" % i])])
                  for p, i, w in exact])
    for make in MAKES:
        goals = [g for p, i, _ in misreadable for g in (b"s%d.o" % i, p)]
        if sandbox.harmless(make, [w[2] for w in misreadable], goals, [w[0] for w in misreadable]):
            for p, i, w in misreadable:
                why = sandbox.harmless(make, [w], [b"s%d.o" % i, p], [p])
                if why:
                    fail("output %s: %s takes more than a name from it: %s" %
                         (shown(p), make.label, why))
    necessary(refused, {(n[:-2] + b".mk" if n.endswith(b".c") else n): f
                        for n, f in command_line_names().items()}, misread.output, "output",
              work)
    print("outputs: %d generated, %d accepted (%d written and read back exactly, %d merely "
          "misread), %d refused" % (len(paths), len(accepted), len(exact), len(misreadable),
                                    len(refused)))


def check_header(sandbox, work):
    folder = fresh_folder(work, "header")
    programs = [b"inc" + bytes([b]) + b"deps" for b in range(1, 256)]
    programs += [b"incdeps\nall:;touch PWNED\n#", b"incdeps\r\nall:;touch PWNED\r\n#", b"\n",
                 b"incdeps\\", b"incdeps\\\n\ttouch PWNED", b"\r", b"$(shell touch PWNED)"]
    written, rules = [], []
    for i, program in enumerate(programs):
        open(os.path.join(folder, "s%d.c" % i), "wb").write(b'#include "h.h"\n')
        r = incdeps([b"s%d.c" % i], folder, argv0=program)
        want = b"# auto-generated by " + one_line(program) + b" - do not edit\n\n"
        if r.returncode != 0 or not r.stdout.startswith(want):
            fail("program name %s: header %s" % (shown(program), shown(r.stdout[:200])))
        written.append(r.stdout)
        rules.append(Rule(b"s%d.o" % i, [b"h.h"]))
    read_exactly(sandbox, written, rules, [], "program name",
                 [(p, [w], [r]) for p, w, r in zip(programs, written, rules)])
    print("program names: %d, each header one comment line" % len(programs))


def main():
    require_makes()
    watchdog(600)  # seconds on an idle machine, scaled by the load
    INCDEPS.append(os.path.realpath(sys.argv[1]))
    top = os.environ.get("TMPDIR") or tempfile.gettempdir()
    work = tempfile.mkdtemp(prefix="incdeps-make-reads-back-", dir=top)
    try:
        sandbox = Sandbox(fresh_folder(work, "make"))
        misread = Misreading(sandbox)
        check_include_names(sandbox, work, misread)
        check_sources(sandbox, work, misread)
        check_outputs(sandbox, work, misread)
        check_header(sandbox, work)
        print("%d make runs" % sandbox.count)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("make reads back the names incdeps writes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
