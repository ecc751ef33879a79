#!/usr/bin/env python3
"""Make reads a rule as words: composes the hazardous words of both makes
into names and asks GNU make and bmake what they do with the files incdeps
writes for them.

First it asks each make which bytes are blanks to it: the bytes that split
two prerequisites, two targets, or a directive from what follows it. Then it
composes names from both makes' special target and source names, directive
words, suffix-rule words, archive forms, library names, the words that begin
a target-specific variable, a trailing backslash and the bytes a target
cannot hold, joined with every blank found (and an escaped blank), with
leading and trailing blanks, in every place: a source's first, middle and
last word, the source alone, and the -o path. Each goes through incdeps.

- A refused name: status 1 and one line from the tool's table of messages
  (or a folder, reported as one), nothing created; and some make must
  misread it (its witness), so that nothing is refused in vain.
- The accepted names, each written first in a file of its own, are judged
  all at once, and, when that fails, halved until the names to blame are
  found, by two judges:
  * a build (judge_build): a makefile that includes the written files, with
    a failing recipe and an object made by the make's built-in .c rule,
    run three times: the failing recipe must still fail, the object must be
    built with its command shown, a second run must rebuild nothing, and
    `make -n` must create nothing; no variable may come from the written
    files, no other file may be included (decoy files carry the names make
    would include), and nothing may be created but the object;
  * the reading of the written files, as make_reads_back_test.py asks it:
    no recipe, variable, rule, directive, special target or attribute comes
    from them, and neither make stops.

Usage: make_words_test.py INCDEPS. Exits 77 when make or bmake is missing.
"""
import os
import shutil
import sys
import tempfile

from make_judges import *  # noqa: F401,F403

# The words of both makes that a name may hold, by family.
HAZARDS = {
    "special": SPECIAL + [b".PATH.c", b".PATHx", b".Z"],
    "directive": GNU_DIRECTIVES + [b"." + w for w in BSD_DIRECTIVES],
    "suffix": [b".c.o", b".o", b".c", b".c.c", b".y.c", b".cpp", b".cc.o", b".a", b".h",
               b".m.o", b".m.c", b".mod.c", b".w.c", b".def.sym", b".texi.info", b".ym.m",
               b".m", b".m.cxx.c", b".w.o", b".tex.c", b".x.sh"],
    # A special target and a suffix: BSD make makes .END from a file it
    # knows of, ".END.c" or ".END.sh", by its suffix rule.
    "special and suffix": [b".END.c", b".END.sh", b".BEGIN.c", b".ERROR.y", b".INTERRUPT.sh",
                           b".PHONY.c", b".END.h"],
    # GNU make reads a "|" that begins a prerequisite as the start of the
    # order-only ones: the rest of the word is a word of its own.
    "order-only": [b"|.sh", b"|.c", b"|-lc", b"|.PHONY", b"|x.c", b"||.w", b"a|.sh"],
    # The same words behind "./", which make drops.
    "dot slash": [b"./.sh", b".//.w.o", b"./.END.c", b"./.m.c", b"././.ym", b"./.PHONY",
                  b"./-lc", b"./.w.c"],
    # Globs, which both makes expand where they read a target.
    "glob": [b"*", b"*.c", b"?", b"a?.c", b"[ab]", b"[ab].c", b"*.h", b"h.*"],
    "archive": [b"lib(m)", b"(m)", b"lib(", b"m)", b"(a", b"()", b"(a).c", b"(a).c.c",
                b"((a))", b"(a).IGNORE", b"(a)b(c)", b"(m)y", b"(m).c"],
    "dollar": [b"-$xlc", b"a$@", b"$x", b"$$", b"$@.c", b"a$<"],
    "library": [b"-lc", b"-l", b"-lx.c"],
    "variable": [b"define", b"undefine", b"export", b"override", b"private"],
    "escape": [b"x\\", b"\\"],
    "target bytes": [b"#", b"a#b", b"!", b"a!b", b"%", b"a%b", b"&", b"a&"],
    "plain": [b"a", b"x.c", b"sub/x.c"],
}


def ask_blanks():
    """The bytes either make splits a rule's words at, found by asking."""
    folder = tempfile.mkdtemp(dir=os.environ.get("TMPDIR"))
    found = set()
    try:
        for b in range(1, 256):
            c = bytes([b])
            if c in b"\n":
                continue
            # Two prerequisites, or two targets?
            text = b"out: a" + c + b"z\n\na" + c + b"y: h\n"
            open(os.path.join(folder, "w.mk"), "wb").write(text)
            gnu = run([GNU_MAKE, "-r", "-p", "-f", "w.mk", "-f", "/dev/null", "out"], folder)
            bsd = run([BSD_MAKE, "-r", "-dp", "-f", "w.mk", "out"], folder)
            if b"\nout: a z\n" in gnu.stdout or (b"\na: h\n" in gnu.stdout and
                                                 b"\ny: h\n" in gnu.stdout):
                found.add(b)
            links = set(re.findall(rb"added child (.*)\n", bsd.stderr))
            if {b"out - a", b"out - z"} <= links or {b"a - h", b"y - h"} <= links:
                found.add(b)
            # A directive, and what it reads?
            open(os.path.join(folder, "w.mk"), "wb").write(b"-include" + c + b"dec\nall: ;\n")
            open(os.path.join(folder, "dec"), "wb").write(b"DECOY = yes\n")
            gnu = run([GNU_MAKE, "-r", "-f", "w.mk", "--eval", "$(info D$(DECOY))", "all"],
                      folder)
            if b"Dyes" in gnu.stdout:
                found.add(b)
            os.remove(os.path.join(folder, "dec"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return found


def compose(blanks):
    """{name: (family, place)} for sources; the same shapes serve outputs."""
    names = {}
    joints = [bytes([b]) for b in sorted(blanks)] + [b"\\ "]
    hazards = dict(HAZARDS)
    # Each of GNU make's default suffixes alone: a missing file of that name
    # is one of its built-in rules, or reaches one.
    hazards["default suffix"] = gnu_suffixes().split()[1:]
    for family, words in hazards.items():
        for h in words:
            names.setdefault(h, (family, "alone"))
            for j in joints:
                for name, place in ((h + j + b"x.c", "first"), (b"a" + j + h + j + b"x.c", "middle"),
                                    (b"a" + j + h, "last"), (j + h + j + b"x.c", "leading blank"),
                                    (b"a" + j + h + j, "trailing blank"), (b"." + j + h, "after a dot")):
                    names.setdefault(name, (family, place))
    # Two words that only together are a hazard.
    for j in joints:
        for first, second in ((b"export", b"define"), (b"private", b"undefine"),
                              (b"override", b"export"), (b"x\\", b"(m).c"), (b"x\\", b"(m)"),
                              (b"lib(a", b"b).c"), (b".", b"include"), (b".", b"error")):
            names.setdefault(first + j + second, ("pair", "two words"))
            names.setdefault(first + j + second + j + b"x.c", ("pair", "two words"))
    return names


def as_output(name):
    return name[:-2] + b".mk" if name.endswith(b".c") else name


def prepare(folder, name):
    """Makes the file `name` names, with one include line; False if it cannot be."""
    path = os.path.join(folder.encode(), name)
    try:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not os.path.exists(path):
            open(path, "wb").write(b'#include "h.h"\n')
        return True
    except OSError:
        return False


# The build's own files, which no decoy may take the place of.
OWN_FILES = {b"judge-all", b"judge-fails", b"judge.c", b"judge.o", b"h.h", b"judge.mk", b"home"}


def decoy_names(written):
    """The names make would include from the written files if it read a line
    as a directive: each word of each line, with and without its colon."""
    names = set()
    for text in written:
        for line in text.split(b"\n"):
            for word in line.replace(b"\v", b" ").replace(b"\f", b" ").replace(b"\t", b" ").split(b" "):
                inner = re.findall(rb"\(([^()]*)\)", word)
                for name in [word, word.rstrip(b":")] + inner:
                    if name and b"/" not in name and name not in (b".", b".."):
                        names.add(name.replace(b"$$", b"$"))
    return {n for n in names if n not in OWN_FILES and not re.fullmatch(rb"w\d+\.mk", n)}


class Build:
    """One make's build under the written files: see judge()."""

    def __init__(self, label, gnu, second=False):
        self.label, self.gnu, self.second = label, gnu, second

    def makefile(self, count, objects=()):
        # Without -k (this bmake ends -k with status 0 whatever failed), the
        # objects first, the failing recipe last.
        goals = b"judge-all: judge.o" + b"".join(b" " + o for o, _ in objects) + b" judge-fails\n"
        if self.gnu:
            return ((b".SECONDEXPANSION:\n" if self.second else b"") + goals +
                    b"judge-fails: ; @echo recipe-fails; exit 1\n" +
                    # A file make cannot make is one it merely misread: done.
                    b".DEFAULT: ; @:\n" +
                    b"".join(b"include w%d.mk\n" % i for i in range(count)) +
                    b"$(info L$(MAKEFILE_LIST))\n$(info V$(sort $(.VARIABLES)))\n")
        return (b".MAIN: judge-all\n" + goals + b"judge-fails: .PHONY\n\t@echo recipe-fails; exit 1\n" +
                b"".join(b'.include "w%d.mk"\n' % i for i in range(count)) +
                b".info L${.MAKE.MAKEFILES:T}\n")

    def make(self, folder, *args):
        env = dict(os.environ, HOME=os.path.join(folder, "home"), LC_ALL="C", CC="cc")
        for v in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS", "MAKEFILES", "GNUMAKEFLAGS", ".MAKEFLAGS"):
            env.pop(v, None)
        exe = GNU_MAKE if self.gnu else BSD_MAKE
        return run([exe, "-f", "judge.mk"] + list(args), folder, env)

    def seen(self, r):
        """What make said it read: the makefiles and the variables."""
        said = re.sub(rb'bmake: "[^"]*" line \d+: ', b"", r.stdout + b"\n" + r.stderr)
        return [l for l in said.split(b"\n") if l.startswith((b"L", b"V"))]

    def expected(self, count, baseline):
        """What it must say it read from `count` written files: what it read
        with none (`baseline`), and them."""
        files = b"".join(b" w%d.mk" % i for i in range(count))
        return [l + files if l.startswith(b"L") else l for l in baseline]

    def judge(self, folder, count, baseline, objects=()):
        """None when the build under `count` written files behaves as under
        none (`baseline`: what it said it read then), and makes each of
        `objects` (object, source) from its source, else what differs."""
        open(os.path.join(folder, "judge.mk"), "wb").write(self.makefile(count, objects))
        # Without -k: this bmake ends -k with status 0 whatever failed. The
        # object comes first.
        first = self.make(folder, "judge-all")
        if first.returncode == 0:
            return "the failing recipe did not fail the build"
        if b"recipe-fails" not in first.stdout:
            return "the failing recipe was not run"
        if not os.path.exists(os.path.join(folder, "judge.o")):
            return "judge.o was not built by the built-in .c rule: %s" % shown(first.stderr[-300:])
        if b"judge.c" not in b"".join(l for l in first.stdout.split(b"\n") if l.startswith(b"cc")):
            return "the command that built judge.o was not shown"
        if b"suffix rule" in first.stderr:
            return "read a suffix rule: %s" % shown(first.stderr[-200:])
        others = [l for l in first.stdout.split(b"\n") if l and not l.startswith(RAN)]
        if others:
            return "ran other commands: %s" % shown(b"|".join(others)[-300:])
        compiled = [l for l in first.stdout.split(b"\n") if l.startswith(b"cc")]
        for obj, src in objects:
            if src.endswith(b".c") and not any(canonical(src) in l for l in compiled):
                return "%s was not built from %s: %s" % (shown(obj), shown(src),
                                                         shown(b"|".join(compiled)[-300:]))
        if self.seen(first) != self.expected(count, baseline):
            return "read more than the written files: %s" % shown(
                b" ".join(sorted(set(self.seen(first)) ^ set(self.expected(count, baseline))))[:300])
        second = self.make(folder, "judge-all")
        if any(l.startswith(b"cc") for l in second.stdout.split(b"\n")):
            return "an object was built again, though nothing changed"
        # A header changes: what includes it is rebuilt, and nothing fails
        # but the failing recipe (GNU make's built-in "(%): %" would run an
        # archiver on a name it reads as an archive member).
        later = os.stat(os.path.join(folder, "judge.o")).st_mtime + 2
        os.utime(os.path.join(folder, "h.h"), (later, later))
        third = self.make(folder, "judge-all")
        failed = [l for l in third.stderr.split(b"\n") if b"***" in l and b"judge-fails" not in l]
        if failed or any(l.startswith(b"ar ") for l in third.stdout.split(b"\n")):
            return "after a header changed: %s" % shown((third.stdout + third.stderr)[-300:])
        os.remove(os.path.join(folder, "judge.o"))
        dry = self.make(folder, "-n", "judge-all")
        if os.path.exists(os.path.join(folder, "judge.o")):
            return "make -n built judge.o"
        del dry
        return None


# What the judge's builds may show on standard output: the compiler's
# commands, the failing recipe's line, what the makefile asks to be said,
# and make's own words.
RAN = (b"cc ", b"recipe-fails", b"L", b"V", b"make", b"bmake", b"`", b"--- ", b"*** Error",
       b"Stop.")

BUILDS = [Build("GNU make", True), Build("GNU make with .SECONDEXPANSION:", True, True),
          Build("bmake", False)]


PLAIN_WORD = rb"(?:\./+)*[A-Za-z0-9_.()+,@][A-Za-z0-9_.()+,@-]*"


def objects_of(names):
    """What a build makes of `names`, sources that are one word each, in the
    build's folder: the object of a C source, by make's built-in rule, and
    the target of a name without a dot, which is the name; (target, source)."""
    return [(object_name(n), n) for n in names
            if re.fullmatch(PLAIN_WORD, n) and (n.endswith(b".c") or b"." not in n)]


def outputs_of(paths):
    """What a build makes of `paths`, outputs that are one word each: the
    file itself, which GNU make remakes where it includes it."""
    return [(p, p) for p in paths if re.fullmatch(PLAIN_WORD, p)]


class Judge:
    """Judges written files at once, and halves them to find the culprits."""

    def __init__(self, top):
        self.top, self.count, self.baselines = top, 0, {}
        self.sandbox = Sandbox(fresh_folder(top, "read"))

    def build_folder(self, written, objects=(), sources=()):
        self.count += 1
        folder = fresh_folder(self.top, "build%d" % self.count)
        os.makedirs(os.path.join(folder, "home"))
        open(os.path.join(folder, "judge.c"), "wb").write(b"int x;\n")
        open(os.path.join(folder, "h.h"), "wb").write(b"")
        for i, text in enumerate(written):
            # A source's last rule is for the file that holds it, so that GNU
            # make remakes it, and each of its prerequisites, as a build does.
            text = re.sub(rb"^out\.mk:", b"w%d.mk:" % i, text, flags=re.M)
            open(os.path.join(folder, "w%d.mk" % i), "wb").write(text)
        for _, source in objects:
            path = os.path.join(folder.encode(), source)
            if not os.path.exists(path):
                open(path, "wb").write(b'#include "h.h"\nint source;\n')
        # The sources are there, as they are when incdeps reads them.
        for source in sources:
            file = re.sub(rb"^(\./+)+", b"", source)
            if re.fullmatch(PLAIN_WORD, file) and b"/" not in file:
                path = os.path.join(folder.encode(), file)
                if not os.path.exists(path):
                    open(path, "wb").write(b'#include "h.h"\n')
        for decoy in decoy_names(written) - {o for o, _ in objects}:
            try:
                open(os.path.join(folder.encode(), decoy), "xb").write(b"DECOY = included\n")
            except OSError:
                pass
        return folder

    def baseline(self, build):
        if build.label not in self.baselines:
            folder = self.build_folder([])
            open(os.path.join(folder, "judge.mk"), "wb").write(build.makefile(0))
            self.baselines[build.label] = build.seen(build.make(folder, "judge-all"))
        return self.baselines[build.label]

    def built(self, build, written, objects=(), sources=()):
        folder = self.build_folder(written, objects, sources)
        before = set(listing(folder))
        try:
            why = build.judge(folder, len(written), self.baseline(build), objects)
        except TimeLimit as e:
            why = str(e)
        created = set(listing(folder)) - before - {b"judge.mk", b"judge.o"} - \
            {canonical(o) for o, _ in objects}
        if created and why is None:
            why = "created %s" % shown(b" ".join(sorted(created))[:300])
        shutil.rmtree(folder)
        return why

    def read(self, make, written, names):
        return self.sandbox.harmless(make, written, [b"x.o"], names)

    def builds_against(self, what, name):
        """Whether some build breaks under the file incdeps would write for
        `name` if it did not refuse it (as 1.1.0 wrote it)."""
        objects = []
        if what == "output":
            text = b"s.o: h.h\n\n" + as_written(name) + b": s.c\n"
            objects = outputs_of([name])
        else:
            text = as_written(object_name(name)) + b": h.h\n"
            if what == "source":
                text += b"\nout.mk: " + as_written(name) + b"\n"
            # The build asks for the target, as a build asks for each object.
            objects = [(object_name(name), name)] if re.fullmatch(PLAIN_WORD, name) else []
        return any(self.built(b, [text], objects) for b in BUILDS)

    def questions(self, what):
        """Each judge, as ask(written, names)."""
        objects = outputs_of if what == "output" else objects_of
        sources = (lambda n: ()) if what == "output" else (lambda n: n)
        return [(b.label, lambda w, n, b=b: self.built(b, w, objects(n), sources(n)))
                for b in BUILDS] + \
            [("reading by " + m.label, lambda w, n, m=m: self.read(m, w, n)) for m in makes()]

    def blame(self, ask, items):
        """The items (name, written) that `ask` objects to, by halving."""
        why = ask([w for _, w in items], [n for n, _ in items])
        if why is None:
            return []
        if len(items) == 1:
            return [(items[0][0], why)]
        half = len(items) // 2
        return self.blame(ask, items[:half]) + self.blame(ask, items[half:])


def run_all(names, folder, what):
    """Runs incdeps on each name as a source, with -o or without (a run
    that writes no last rule), or as an output; returns the accepted (name,
    written) and the refused names."""
    accepted, refused = [], []
    for name in names:
        if what == "output":
            prepare(folder, b"x.c")
            target = os.path.join(folder.encode(), name)
            args = [b"-o", name, b"--", b"x.c"]
            try:
                os.makedirs(os.path.dirname(target), exist_ok=True)
            except OSError:
                continue
        else:
            if not prepare(folder, name):
                continue
            if what == "source":
                target = os.path.join(folder, "out.mk")
                args = [b"-o", b"out.mk", b"--", name]
            else:
                target = None
                args = [b"--", name]
        before = set(os.listdir(folder))
        r = incdeps(args, folder)
        if r.returncode == 0:
            if target is None:
                accepted.append((name, r.stdout))
            else:
                accepted.append((name, open(target, "rb").read()))
                os.remove(target)
        elif r.returncode == 21 and os.path.isdir(os.path.join(folder.encode(), name)):
            if r.stderr != one_line(name) + b": Is a directory\n":
                fail("%s %s, a folder: %s" % (what, shown(name), shown(r.stderr)))
        else:
            refused.append(name)
            check_refusal(r, name, folder, before, what)
    return accepted, refused


def check(judge, misread, names, what):
    folder = fresh_folder(judge.top, what.replace(" ", "-") + "s")
    accepted, refused = run_all(list(names), folder, what)
    print("%ss: %d composed, %d accepted, %d refused" % (what, len(names), len(accepted),
                                                         len(refused)), flush=True)
    for label, ask in judge.questions(what):
        for name, why in judge.blame(ask, accepted):
            family, place = names[name]
            fail("%s %s (%s, %s) is accepted, but %s: %s" % (what, shown(name), family, place,
                                                              label, why))
        print("  %s: judged" % label, flush=True)
    witness = {"source": misread.source, "source without -o": misread.target_of,
               "output": misread.output}[what]
    # A line break is refused wherever it stands (make_reads_back_test.py
    # holds its witness); the words around it are not asked about.
    for name in refused:
        if b"\n" in name or b"\r" in name:
            continue
        if not witness(name) and not judge.builds_against(what, name) and \
                not database_witness(os.path.join(judge.top, "database"), what, name):
            family, place = names[name]
            fail("%s %s (%s, %s) is refused, but every make reads it back" %
                 (what, shown(name), family, place))
    print("%ss: the accepted judged, each refused with a witness" % what)


DOC = os.path.join(os.path.dirname(SOURCE), "..", "doc", "make-names.md")


def check_copies():
    """doc/make-names.md holds the code's tables as they are, and the code
    holds each make's suffixes as that make says them."""
    doc = open(DOC, "rb").read()
    text = open(TABLES, "rb").read()

    def block(name):
        found = re.search(rb"<!-- %s -->\n(.*?)<!-- end -->" % name, doc, re.S)
        return found.group(1) if found else b""

    for name in (b"gnu_directive_table", b"bsd_suffix_table", b"bsd_single_suffix_rule_table",
                 b"bsd_suffix_rule_table", b"gnu_suffix_table", b"gnu_suffix_rule_table",
                 b"variable_modifier_table"):
        if re.findall(rb"`([^`]*)`", block(name)) != table(name):
            fail("doc/make-names.md: its %s is not the code's" % name.decode())
    code_checkouts = [(below + before + b"%" + after, missing) for below, before, after, missing in
                      re.findall(rb'\{"([^"]*)", "([^"]*)", "([^"]*)", (true|false)\}', text)]
    doc_checkouts = [(p, b"true" if m == b"yes" else b"false") for p, m in re.findall(
        rb"^\| `([^`]*)` \| (yes|no) \|$", block(b"gnu_checkout_rule_table"), re.M)]
    if code_checkouts != doc_checkouts or not code_checkouts:
        fail("doc/make-names.md: its version-control rules are not the code's")
    if sorted(code_checkouts) != gnu_checkout_rules():
        fail("the version-control rules are not GNU make's: %s" % shown(b" ".join(
            b"%s:%s" % rule for rule in gnu_checkout_rules())))
    code_bsd = re.findall(rb'\{"([^"]*)", bsd_directive::(\w+)\}', text)
    doc_bsd = re.findall(rb"^\| `([^`]*)` \| (\w+) \|$", block(b"bsd_directive_table"), re.M)
    if code_bsd != doc_bsd or not code_bsd:
        fail("doc/make-names.md: its BSD make directives are not the code's")
    if re.findall(rb"^- `(.*)`$", block(b"messages"), re.M) != messages():
        fail("doc/make-names.md: its messages are not the code's")
    if table(b"bsd_suffix_table") != bsd_suffixes():
        fail("the BSD suffixes are not BSD make's: %s" % shown(b" ".join(bsd_suffixes())))
    if table(b"bsd_single_suffix_rule_table") != bsd_single_suffix_rules():
        fail("BSD make's rules for files without a suffix are not the code's: %s" %
             shown(b" ".join(bsd_single_suffix_rules())))
    if table(b"bsd_suffix_rule_table") != bsd_suffix_rules():
        fail("BSD make's two-suffix rules are not the code's: %s" %
             shown(b" ".join(bsd_suffix_rules())))
    if table(b"gnu_suffix_table") != gnu_suffixes().split()[1:]:
        fail("the GNU suffixes are not GNU make's: %s" % shown(gnu_suffixes()))
    if table(b"gnu_suffix_rule_table") != gnu_suffix_rules():
        fail("the GNU suffix rules are not GNU make's: %s" % shown(b" ".join(gnu_suffix_rules())))


def main():
    require_makes()
    watchdog(1800)  # seconds on an idle machine, scaled by the load
    check_copies()
    INCDEPS.append(os.path.realpath(sys.argv[1]))
    blanks = ask_blanks()
    print("blanks to some make: %s" % shown(bytes(sorted(blanks))))
    for b in b" \t\v\f":
        if b not in blanks:
            fail("%s is not a blank to either make here" % shown(bytes([b])))
    top = tempfile.mkdtemp(prefix="incdeps-make-words-", dir=os.environ.get("TMPDIR"))
    try:
        judge = Judge(top)
        misread = Misreading(Sandbox(fresh_folder(top, "witness")))
        sources = compose(blanks)
        check(judge, misread, sources, "source")
        check(judge, misread, sources, "source without -o")
        outputs = {}
        for name, why in sources.items():
            outputs.setdefault(as_output(name), why)
        check(judge, misread, outputs, "output")
        print("%d builds judged, %d readings asked" % (judge.count, judge.sandbox.count))
    finally:
        shutil.rmtree(top, ignore_errors=True)
    if failures:
        print("%d failures" % len(failures))
        return 1
    print("make reads every accepted name's words as file names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
