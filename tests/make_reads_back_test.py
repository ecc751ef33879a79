#!/usr/bin/env python3
"""Asks GNU make and BSD make how they read the names incdeps writes.

Generates names (every byte 1-255 inside a name, at its start and at its end,
pairs of make-significant bytes, both makes' special target and source names,
make functions, archive members, line breaks, directive words, suffix rules,
the hostile names of the issue), puts them through incdeps as include names,
as source names and as the -o path, and as the program name in the header, and
asks real GNU make (with and without .SECONDEXPANSION:) and real bmake, each
in a sandbox folder, how they read the file incdeps wrote:

- GNU make: a match-anything terminal rule prints "T$@" and "P$+" with $(info)
  for every target it makes, and the -p database shows any recipe or variable
  from the written file, and any implicit rule, vpath or special target it
  adds;
- bmake: a .DEFAULT rule prints "T${.TARGET}" (through printf, single-quoted)
  for every prerequisite it makes, and -dp traces its parse of the written
  file: every line must be a dependency line, every link between a target and
  a prerequisite is shown, and so is any special attribute a name gives.

What must hold:
- every include name incdeps writes is read back by all three as exactly that
  file name; every byte and rule by which incdeps leaves names out has a
  witness, a name left out for that reason alone that some make misreads;
- every name from the command line that incdeps accepts is read back exactly,
  or holds a byte that the manual says make merely misreads, and even then no
  recipe, variable, rule, directive or line comes from the written file; every
  name it refuses is one that some make misreads, and the refusal is one line
  on standard error, status 1, with nothing opened or created;
- the header stays one comment line whatever the program name holds;
- no make run creates anything in its sandbox (the names carry "touch PWNED").

Usage: make_reads_back_test.py INCDEPS. Exits 77 when make or bmake is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

INCDEPS = os.path.realpath(sys.argv[1])
SECONDS = 30  # time limit of every process
GNU_MAKE = shutil.which("make")
BSD_MAKE = shutil.which("bmake")
if not GNU_MAKE or not BSD_MAKE:
    print("GNU make and bmake are needed")
    sys.exit(77)

# What the manual says make merely misreads in a name from the command line,
# which incdeps therefore writes as it is: blanks (BSD make's include VT and
# FF), "#", "|", "$", globs, "~" and "\\". A name with none of them must be
# read back exactly.
MISREAD_BYTES = set(b" \t\v\f#|$*?[{~\\")

failures = []


def difference(got, want):
    """Where two lists of lines first differ."""
    i = 0
    while i < min(len(got), len(want)) and got[i] == want[i]:
        i += 1
    return "line %d: read %s, want %s" % (i, shown(b"|".join(got[i:i + 3])[:200]),
                                         shown(b"|".join(want[i:i + 3])[:200]))


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def shown(name):
    return repr(bytes(name))[1:]


def run(argv, cwd, env=None, executable=None):
    return subprocess.run(argv, cwd=cwd, env=env, executable=executable, capture_output=True,
                          timeout=SECONDS)


def listing(folder):
    """Every file under `folder`, with its bytes."""
    found = {}
    folder = os.fsencode(folder)
    for root, dirs, files in os.walk(folder):
        for name in files + dirs:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            found[rel] = open(path, "rb").read() if os.path.isfile(path) else b"(folder)"
    return found


def fresh_folder(top, name):
    path = os.path.join(top, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def object_name(source):
    stem = source[:250]
    dot = stem.rfind(b".")
    return stem if dot < 0 else stem[:dot + 1] + b"o"


def as_written(name):
    return name.replace(b"$", b"$$")


def decoys(names):
    """Files that the glob characters of `names` would match, if make globbed."""
    made = set()
    for name in names:
        decoy = re.sub(rb"[*?\[\]{},]", b"", name)
        if decoy != name and decoy and b"/" not in decoy and b"\0" not in decoy:
            made.add(decoy)
    return made - set(names)


# A rule as make should read it: its target and its prerequisites.
class Rule:
    def __init__(self, target, prerequisites):
        self.target, self.prerequisites = target, prerequisites


GNU_SUFFIXES = b""".SUFFIXES: .out .a .ln .o .c .cc .C .cpp .p .f .F .m .r .y .l .ym .yl .s .S \\
  .mod .sym .def .h .info .dvi .tex .texinfo .texi .txinfo .w .ch .web .sh .elc .el
"""


def canonical(name):
    """A name as both makes take it: without "./" in front."""
    while name.startswith(b"./") and len(name) > 2:
        name = name[2:]
    return name


class GnuMake:
    def __init__(self, second):
        self.label = "GNU make" + (" with .SECONDEXPANSION:" if second else "")
        # Run with -r: no built-in rule may chain a goal "x.o" to a source
        # "x.c" that the match-anything rule would make; the default suffixes
        # are declared again, so that a suffix rule is still one.
        self.probe = (b".SECONDEXPANSION:\n" if second else b"") + GNU_SUFFIXES + \
            b"include %s\n%:: ; $(info T$@)$(info P$+)\n"
        self.baseline = {}

    canonical = staticmethod(canonical)

    def want(self, rules):
        lines, made = [], set()
        for rule in rules:
            for p in rule.prerequisites:
                if self.canonical(p) not in made:
                    made.add(self.canonical(p))
                    lines += [b"T" + self.canonical(p), b"P"]
            lines += [b"T" + self.canonical(rule.target),
                      b"P" + b" ".join(self.canonical(p) for p in rule.prerequisites)]
            made.add(self.canonical(rule.target))
        return lines

    def ask(self, folder, files, goals, keep_going=False):
        probe = self.probe.replace(b"%s", b" ".join(f.encode() for f in files))
        open(os.path.join(folder, "probe.mk"), "wb").write(probe)
        env = dict(os.environ, HOME=os.path.join(folder, "home"), LC_ALL="C")
        for v in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS", "MAKEFILES", "GNUMAKEFLAGS"):
            env.pop(v, None)
        k = ["-k"] if keep_going else []
        return run([GNU_MAKE, "-r", "-p"] + k + ["-f", "probe.mk", "--"] + goals, folder, env)

    @staticmethod
    def sections(database):
        """The parts of the database a written file may not change."""
        text = database.split(b"\n# GNU Make ", 1)[-1]
        implicit = re.search(rb"\n# Implicit Rules\n(.*?)\n# (Pattern-specific|Files)", text, re.S)
        rules = set()
        if implicit:
            rules = {l for l in implicit.group(1).split(b"\n")
                     if l and not l.startswith((b"#", b"\t"))}
        vpath = re.search(rb"\n# VPATH Search Paths\n(.*?)\n# ", text, re.S)
        files = text.split(b"\n# Files\n", 1)[-1]
        special = set()
        previous = b""
        for line in files.split(b"\n"):
            if re.match(rb"\.[A-Z_]+:", line) and previous != b"# Not a target:":
                special.add(line.split(b":")[0])
            previous = line
        return rules, vpath.group(1) if vpath else b"", special

    def reading(self, folder, files, rules):
        """None when make read `rules` from `files` exactly, else what differs."""
        r = self.ask(folder, files, [rule.target for rule in rules])
        out = r.stdout.split(b"\n# GNU Make ", 1)[0]
        got = [l for l in out.split(b"\n") if l.startswith((b"T", b"P"))]
        harm = self.harm(folder, files, r)
        if harm:
            return harm
        if self.stopped(files, r):
            return "stops: %s" % shown(r.stderr[-300:])
        if r.returncode != 0:
            return "status %d: %s" % (r.returncode, shown(r.stderr[-300:]))
        if got != self.want(rules):
            return difference(got, self.want(rules))
        return None

    @staticmethod
    def stopped(files, r):
        """Whether make stopped while it read the written files (its
        database then shows no rule of its own)."""
        return any(re.search(rb"^%s:\d+: \*\*\* .*Stop\.$" % re.escape(f.encode()), r.stderr, re.M)
                   for f in files)

    def harm(self, folder, files, r):
        """What else the written files gave make, if anything."""
        database = r.stdout
        lines = database.split(b"\n")
        for i, line in enumerate(lines[:-1]):
            origin = re.search(rb"\(from '(.*)', line \d+\)", line)
            if origin and origin.group(1).decode() in files and \
                    not lines[i + 1].startswith(b"MAKEFILE_LIST :="):
                return "%s from the written file: %s" % (shown(line), shown(lines[i + 1][:200]))
        if self.stopped(files, r):
            return None
        if not self.baseline:
            empty = fresh_folder(os.path.dirname(folder), "baseline")
            open(os.path.join(empty, "none.mk"), "wb").write(b"")
            self.baseline = self.sections(self.ask(empty, ["none.mk"], []).stdout)
        got = self.sections(database)
        if got[0] != self.baseline[0]:
            return "implicit rules %s" % shown(b" ".join(sorted(got[0] ^ self.baseline[0])))
        if got[1] != self.baseline[1]:
            return "vpath %s" % shown(got[1])
        if got[2] - self.baseline[2]:
            return "special targets %s" % shown(b" ".join(sorted(got[2] - self.baseline[2])))
        return None


BSD_SUFFIXES = b""".SUFFIXES: .out .a .ln .o .c .C .cc .cpp .cxx .F .f .r .y .l .s .S .cl .p .h \\
  .sh .m4 .cpp-out
"""


class BsdMake:
    label = "bmake"
    # Run with -r, as GNU make is, with the suffixes of its system makefile.
    probe = b".DEFAULT: ; @printf 'T%s\\n' '${.TARGET:S/'/'\\\\''/g}'\n"
    trace = re.compile(rb"^# (.*), flags \d+, type ([0-9a-f]+), made \d+$")

    def want(self, rules):
        """.DEFAULT makes the prerequisites that are not targets, once."""
        lines, made = [], {rule.target for rule in rules}
        for rule in rules:
            for p in rule.prerequisites:
                if p not in made:
                    made.add(p)
                    lines.append(b"T" + p)
        return lines

    def ask(self, folder, files, goals, keep_going=False):
        probe = BSD_SUFFIXES + b"".join(b'.include "%s"\n' % f.encode() for f in files) + \
            self.probe
        open(os.path.join(folder, "probe.mk"), "wb").write(probe)
        env = dict(os.environ, HOME=os.path.join(folder, "home"), LC_ALL="C")
        for v in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS", ".MAKEFLAGS"):
            env.pop(v, None)
        k = ["-k"] if keep_going else []
        return run([BSD_MAKE, "-r", "-dp"] + k + ["-f", "probe.mk", "--"] + goals, folder, env)

    def parse(self, files, trace):
        """The links and the lines of the written files, from the -dp trace:
        (links, problem)."""
        links, problem = [], None
        inside, expect_dependency = False, None
        for line in trace.split(b"\n"):
            if line.startswith(b"Parse_SetInput: file "):
                name = line[len(b"Parse_SetInput: file "):].split(b", line")[0].decode(
                    errors="replace")
                if inside and problem is None:
                    problem = "a file included from the written file: %s" % name
                inside = name in files
                continue
            if line.startswith(b"ParseEOF: returning to file probe.mk"):
                inside = False
            if not inside or problem is not None:
                continue
            if expect_dependency is not None:
                if not line.startswith(b"ParseDoDependency("):
                    problem = "a line that is not a rule: %s" % shown(expect_dependency)
                    continue
                expect_dependency = None
            m = re.match(rb"ParseReadLine \(\d+\): '(.*)'$", line, re.S)
            if m:
                expect_dependency = m.group(1)
            elif line.startswith(b"# ParseLinkSrc: added child "):
                links.append(line[len(b"# ParseLinkSrc: added child "):])
            elif self.trace.match(line):
                if self.trace.match(line).group(2) not in (b"0", b"1"):
                    problem = "a special attribute: %s" % shown(line)
            elif line.startswith(b"bmake: "):
                pass  # an error: bmake stops once it has read the makefiles
            elif not line.startswith((b"ParseDoDependency(", b"ParseSetParseFile", b"ParseEOF")):
                problem = "%s" % shown(line[:200])
        if expect_dependency is not None and problem is None:
            problem = "a line that is not a rule: %s" % shown(expect_dependency)
        return links, problem

    def reading(self, folder, files, rules):
        r = self.ask(folder, files, [rule.target for rule in rules])
        links, problem = self.parse(files, r.stderr)
        if problem:
            return problem
        if r.returncode != 0:
            return "status %d: %s" % (r.returncode, shown(r.stderr.split(b"\n")[-2][:300]))
        want_links = [r_.target + b" - " + p for r_ in rules for p in r_.prerequisites]
        if links != want_links:
            return "links " + difference(links, want_links)
        got = [l for l in r.stdout.split(b"\n") if l.startswith(b"T")]
        if got != self.want(rules):
            return "made " + difference(got, self.want(rules))
        return None

    def harm(self, folder, files, r):
        return self.parse(files, r.stderr)[1]


MAKES = [GnuMake(False), GnuMake(True), BsdMake()]


class Sandbox:
    """A folder for make runs, checked to be left as it was."""

    def __init__(self, top):
        self.top = top
        self.count = 0

    def folder(self, written, names=()):
        self.count += 1
        folder = fresh_folder(self.top, "make%d" % self.count)
        os.makedirs(os.path.join(folder, "home"))
        for i, text in enumerate(written):
            open(os.path.join(folder, "rules%d.mk" % i), "wb").write(text)
        for decoy in decoys(names):
            open(os.path.join(folder.encode(), decoy), "wb").write(b"")
        return folder

    def sandboxed(self, written, names, question):
        """What `question(folder, files)` answers of the files `written` in a
        sandbox folder (None: nothing wrong), or that it created a file or
        ran out of time."""
        folder = self.folder(written, names)
        files = ["rules%d.mk" % i for i in range(len(written))]
        before = listing(folder)
        try:
            why = question(folder, files)
        except subprocess.TimeoutExpired:
            why = "still running after %d s" % SECONDS
        created = set(listing(folder)) - set(before) - {b"probe.mk"}
        if created:
            return "created %s" % shown(b" ".join(sorted(created)))
        shutil.rmtree(folder)
        return why

    def read(self, make, written, rules, names=()):
        """How `make` reads the files `written`: None when exactly as `rules`."""
        return self.sandboxed(written, names, lambda folder, files: make.reading(folder, files, rules))

    def harmless(self, make, written, goals, names=()):
        """None when `make` takes no recipe, variable, rule or directive from
        `written` and creates nothing, else what it does."""
        return self.sandboxed(
            written, names,
            lambda folder, files: make.harm(folder, files, make.ask(folder, files, goals, keep_going=True)))


# The names.

# Bytes that mean something to a shell or to make, for pairs.
SIGNIFICANT = b"\t !\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~\r\v\f"

# Special targets of GNU make and special targets and sources of bmake.
SPECIAL = [s.encode() for s in """
.PHONY .SUFFIXES .DEFAULT .PRECIOUS .INTERMEDIATE .SECONDARY .SECONDEXPANSION
.DELETE_ON_ERROR .IGNORE .LOW_RESOLUTION_TIME .SILENT .EXPORT_ALL_VARIABLES
.NOTPARALLEL .ONESHELL .POSIX .EXTRA_PREREQS .WAIT .NOTINTERMEDIATE
.BEGIN .END .ERROR .INTERRUPT .MAIN .MAKEFLAGS .MFLAGS .NOPATH .NO_PARALLEL
.OBJDIR .ORDER .PATH .SHELL .STALE .INCLUDES .LIBS .NULL .META .NOMETA
.NOMETA_CMP .NOREADONLY .READONLY .EXEC .JOIN .MADE .MAKE .OPTIONAL .RECURSIVE
.USE .USEBEFORE .NOTMAIN .SINGLESHELL .CURDIR .TARGETS .ALLSRC
""".split()]
LOOK_ALIKES = [b".Phony", b".phony", b".PHONY.h", b".PHONYx", b"x.PHONY", b"..PHONY", b"._",
               b".A", b".PATH.h", b".PATHS"]

GNU_DIRECTIVES = b"""include -include sinclude load -load define endef undefine ifdef ifndef
ifeq ifneq else endif override export unexport private vpath""".split()
BSD_DIRECTIVES = b"""include -include sinclude dinclude undef export export-env unexport info
warning error if ifdef ifndef ifmake ifnmake elif else endif for endfor""".split()

FUNCTIONS = [b"$(shell touch PWNED)", b"${shell touch PWNED}", b"$(shell\rtouch${IFS}PWNED)",
             b"${shell\rtouch${IFS}PWNED}", b"${:!touch PWNED!}", b"$(info x)", b"${x}", b"$x",
             b"a$", b"$$", b"$@", b"$<", b"$(@)", b"cost$.h"]
LIBRARIES = [b"-lc", b"-lm", b"-l", b"-lx.h", b"-L", b"-Lc"]
ARCHIVES = [b"lib(member)", b"x.a(y.o)", b"lib((entry))", b"x`touch${IFS}PWNED`.a(main.c)",
            b"leak.a(/etc/hostname)", b"lib(a b)", b"(x)", b"lib("]
GLOBS = [b"x*.h", b"x?.h", b"x[ab].h", b"x[!a].h", b"x{a,b}.h", b"x[.h", b"x].h", b"x{.h",
         b"x}.h", b"x{a}.h", b"*", b"?"]
TILDES = [b"~/x.h", b"~", b"~root/x.h", b"~x.h", b"x~/y.h", b"a~"]
ORDINARY = [b"a.h", b"dir/sub/a-b_c.d+e@f,g.h", b"A0Z9.hpp", b"../up.h", b"-x.h",
            b"+x.h", b"@x.h", b",x.h", b"x.", b".x", b"/abs/x.h",
            "é.h".encode(), b"\x80\xff.h", b"\xc3\xa9/\xe2\x82\xac.h"]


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


# The refusals, exactly as the manual lists them.
MESSAGES = [
    b"make would read the line break in this name as the end of a line",
    b"make would read ';', '=', ':', '!', '%', '(', '$(', '${' or a last '&' in this name as "
    b"syntax",
    b"make would read this name, which begins with a tab, as a recipe line",
    b"make would read this name as a directive",
    b"make would read this name as a special target, source or library",
    b"make would read this name, or the target made from it, as a suffix rule",
]


def incdeps(args, cwd, argv0=b"incdeps"):
    return run([argv0] + args, cwd, executable=INCDEPS)


def one_line(name):
    return name.replace(b"\n", b"?").replace(b"\r", b"?")


class Misreading:
    """Whether some make misreads a name written as 1.1.0 wrote it, cached."""

    def __init__(self, sandbox):
        self.sandbox, self.cache = sandbox, {}

    def __call__(self, text, rules, names):
        if text not in self.cache:
            self.cache[text] = None
            for make in MAKES:
                why = self.sandbox.read(make, [text], rules, names)
                if why:
                    self.cache[text] = "%s: %s" % (make.label, why)
                    break
        return self.cache[text]

    def prerequisite(self, name):
        return self(b"s.o: " + as_written(name) + b"\n", [Rule(b"s.o", [name])], [name])

    def source(self, name):
        text = as_written(object_name(name)) + b": h.h\n\nout.mk: " + as_written(name) + b"\n"
        return self(text, [Rule(object_name(name), [b"h.h"]), Rule(b"out.mk", [name])], [name])

    def output(self, path):
        text = b"s.o: h.h\n\n" + as_written(path) + b": s.c\n"
        return self(text, [Rule(b"s.o", [b"h.h"]), Rule(path, [b"s.c"])], [path])


def read_exactly(sandbox, written, rules, names, what, one_by_one):
    """Every make must read `written` as `rules`; on a failure, `one_by_one`
    (a list of (name, written, rules)) finds the names to blame."""
    for make in MAKES:
        why = sandbox.read(make, written, rules, names)
        if why is None:
            continue
        blamed = 0
        for name, w, r in one_by_one:
            why1 = sandbox.read(make, w, r, [name])
            if why1:
                blamed += 1
                fail("%s %s: %s reads it otherwise: %s" % (what, shown(name), make.label, why1))
        if not blamed:
            fail("%s, all at once: %s reads them otherwise: %s" % (what, make.label, why))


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
    for name in left:
        if names[name] in ("first", "last", "alone", "word", "library") and \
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
        if names[n] in ("first", "last", "alone", "tilde", "library", "word")
        and not set(n) & left_bytes))


def make_files(folder, names, text):
    made = []
    for name in names:
        path = os.path.join(folder.encode(), name)
        try:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if not os.path.exists(path):
                open(path, "wb").write(text)
            made.append(name)
        except OSError:
            pass
    return made


def check_refusal(r, name, folder, before, what):
    """A refused name: status 1, one line naming it and why, nothing created."""
    if r.returncode != 1 or r.stdout:
        return fail("%s %s: status %d" % (what, shown(name), r.returncode))
    if not any(r.stderr == one_line(name) + b": " + m + b"\n" for m in MESSAGES):
        fail("%s %s: message %s" % (what, shown(name), shown(r.stderr)))
    if set(os.listdir(folder)) != before:
        fail("%s %s: refused, but something was created" % (what, shown(name)))


def necessary(refused, names, misreads, what):
    """Each byte for which incdeps refuses a name has a witness that make
    misreads, "a" BYTE "z.c"; each name refused for another reason is one
    that make misreads."""
    refused_bytes = {n[1] for n in refused if names.get(n) == "inside"}
    for name in refused:
        if names.get(name) == "inside" or not set(name) & refused_bytes:
            if not misreads(name):
                fail("%s %s is refused, but every make reads it back" % (what, shown(name)))
    print("  %s bytes refused: %s" % (what, shown(bytes(sorted(refused_bytes)))))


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

    necessary(refused, names, misread.source, "source")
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
                        for n, f in command_line_names().items()}, misread.output, "output")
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
