"""What GNU make and BSD make make of the files incdeps writes: the judges
the make tests share (make_reads_back_test.py, make_words_test.py).

Every question is asked of real GNU make (with and without
.SECONDEXPANSION:) and real bmake, each in a sandbox folder that must be
left as it was:

- GNU make: a match-anything terminal rule prints "T$@" and "P$+" with $(info)
  for every target it makes, and the -p database shows any recipe or variable
  from the written file, and any implicit rule, vpath or special target it
  adds;
- bmake: a .DEFAULT rule prints "T${.TARGET}" (through printf, single-quoted)
  for every prerequisite it makes, and -dp traces its parse of the written
  file: every line must be a dependency line, every link between a target and
  a prerequisite is shown, and so is any special attribute a name gives.

The facts the tests hold incdeps to are taken from where they are kept, not
copied: the refusal messages from the tool's own table (src/make_names.cpp),
each make's default suffixes from the make itself.
"""
import os
import re
import shutil
import subprocess
import sys

from make_database import TimeLimit, database_witness, watchdog  # noqa: F401 (for the tests)
from make_database import decoys as glob_matches
from make_database import run as run_limited

# The time limit of every process: far above what one takes on an idle
# machine, scaled by the load (make_database.time_limit), and a process
# stopped by it says so.
GNU_MAKE = shutil.which("make")
BSD_MAKE = shutil.which("bmake")
SOURCE = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "src", "make_names.cpp")
TABLES = os.path.join(os.path.dirname(SOURCE), "make_tables.cpp")

failures = []


def require_makes():
    if not GNU_MAKE or not BSD_MAKE:
        print("GNU make and bmake are needed")
        sys.exit(77)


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
    return run_limited(argv, cwd, env, executable=executable)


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


def canonical(name):
    """A name as GNU make takes it: without "./" in front."""
    while name.startswith(b"./") and len(name) > 2:
        name = name[2:]
    return name


def gnu_suffixes():
    """GNU make's default suffixes, as it declares them."""
    database = run([GNU_MAKE, "-p", "-f", "/dev/null"], "/").stdout
    return re.search(rb"^\.SUFFIXES:.*$", database, re.M).group(0)


def gnu_suffix_rules():
    """GNU make's built-in suffix rules (those with a recipe in its
    database), in the C locale's order."""
    database = run([GNU_MAKE, "-p", "-f", "/dev/null"], "/", dict(os.environ, LC_ALL="C")).stdout
    rules = set()
    for entry in database.split(b"\n\n"):
        lines = entry.strip(b"\n").split(b"\n")
        head = [l for l in lines if not l.startswith(b"#")][:1]
        if head and re.fullmatch(rb"(\.[A-Za-z0-9_-]+){1,2}:", head[0]) and \
                any(l.startswith(b"\t") for l in lines):
            rules.add(head[0][:-1])
    return sorted(rules)


def gnu_checkout_rules():
    """GNU make's match-anything rules ("%:: PREREQUISITE") with a recipe,
    each with whether its recipe checks out only a missing file ("true") or
    not ("false"), sorted."""
    database = run([GNU_MAKE, "-p", "-f", "/dev/null"], "/", dict(os.environ, LC_ALL="C")).stdout
    rules = []
    for entry in database.split(b"\n\n"):
        lines = [l for l in entry.strip(b"\n").split(b"\n") if not l.startswith(b"#")]
        head = re.fullmatch(rb"%:: (\S+)", lines[0]) if lines else None
        recipe = b"\n".join(l for l in lines[1:] if l.startswith(b"\t"))
        if head and recipe:
            rules.append((head.group(1), b"true" if b"$(CHECKOUT,v)" in recipe else b"false"))
    return sorted(rules)


def bsd_suffixes():
    """The suffixes BSD make knows from its system makefile, in its order."""
    trace = run([BSD_MAKE, "-dg1", "-f", "/dev/null"], "/").stderr
    block = trace.split(b"#*** Suffixes:", 1)[1].split(b"#*** Transformations:", 1)[0]
    return re.findall(rb"^# `([^']*)'", block, re.M)


def bsd_single_suffix_rules():
    """The suffixes BSD make makes a file without a suffix from, in its order."""
    trace = run([BSD_MAKE, "-dg1", "-f", "/dev/null"], "/").stderr
    block = trace.split(b"#*** Transformations:", 1)[1]
    return re.findall(rb"^(\.[^.\s]+)\s+:", block, re.M)


def bsd_suffix_rules():
    """BSD make's two-suffix rules from its system makefile, in the C
    locale's order."""
    trace = run([BSD_MAKE, "-dg1", "-f", "/dev/null"], "/").stderr
    block = trace.split(b"#*** Transformations:", 1)[1]
    suffixes = set(bsd_suffixes())
    return sorted(n for n in re.findall(rb"^(\.\S+)\s+:", block, re.M) if n not in suffixes)


def messages():
    """The refusal messages, from the tool's own table of rules, each with
    %s where the byte or word found goes."""
    text = open(SOURCE, "rb").read()
    table = text[text.index(b"constexpr rule_entry rules[] = {"):]
    table = table[:table.index(b"\n};\n")]
    found = []
    for entry in re.findall(rb"\{make_rule::\w+,((?:\s*\"(?:[^\"\\]|\\.)*\")+)", table):
        found.append(b"".join(re.findall(rb'"((?:[^"\\]|\\.)*)"', entry))
                     .replace(b'\\"', b'"').replace(b"\\\\", b"\\"))
    return found


def message_pattern():
    """A refusal's line after "NAME: ": in a source's target or not, one of
    the messages with the byte or word found in its place."""
    forms = b"|".join(re.escape(m).replace(re.escape(b"%s"), b".+") for m in messages())
    return re.compile(rb'(in the target "[^\n]*", )?(%s)' % forms)


def table(name):
    """The words of one of the tool's tables in src/make_tables.cpp."""
    text = open(TABLES, "rb").read()
    body = text[text.index(name + b"[] = {"):]
    return re.findall(rb'"([^"]*)"', body[:body.index(b"};")])


# A rule as make should read it: its target and its prerequisites.
class Rule:
    def __init__(self, target, prerequisites):
        self.target, self.prerequisites = target, prerequisites


class GnuMake:
    def __init__(self, second):
        self.label = "GNU make" + (" with .SECONDEXPANSION:" if second else "")
        # Run with -r: no built-in rule may chain a goal "x.o" to a source
        # "x.c" that the match-anything rule would make; the default suffixes
        # are declared again, so that a suffix rule is still one.
        self.probe = (b".SECONDEXPANSION:\n" if second else b"") + gnu_suffixes() + \
            b"\ninclude %s\n%:: ; $(info T$@)$(info P$+)\n"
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
            return "stops: %s" % shown(r.stderr[-300:])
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

    def __init__(self):
        self.suffixes = b".SUFFIXES: " + b" ".join(bsd_suffixes()) + b"\n"

    def ask(self, folder, files, goals, keep_going=False):
        probe = self.suffixes + b"".join(b'.include "%s"\n' % f.encode() for f in files) + \
            self.probe
        open(os.path.join(folder, "probe.mk"), "wb").write(probe)
        env = dict(os.environ, HOME=os.path.join(folder, "home"), LC_ALL="C")
        for v in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS", ".MAKEFLAGS"):
            env.pop(v, None)
        k = ["-k"] if keep_going else []
        return run([BSD_MAKE, "-r", "-dp"] + k + ["-f", "probe.mk", "--"] + goals, folder, env)

    OP_DEPENDS = 0x1

    def plain(self, name, kind):
        """Whether a node's type is that of a plain name."""
        return kind in (0, self.OP_DEPENDS)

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
                name, kind = self.trace.match(line).groups()
                if not self.plain(name, int(kind, 16)):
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
        problem = self.parse(files, r.stderr)[1]
        if problem is None and b"Fatal errors encountered" in r.stderr:
            problem = "stops: %s" % shown(r.stderr[-300:])
        return problem


MAKES = []


def makes():
    """GNU make, the same with .SECONDEXPANSION:, and bmake."""
    if not MAKES:
        MAKES.extend([GnuMake(False), GnuMake(True), BsdMake()])
    return MAKES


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
        except TimeLimit as e:
            why = str(e)
        created = set(listing(folder)) - set(before) - {b"probe.mk"}
        if created:
            return "created %s" % shown(b" ".join(sorted(created)))
        shutil.rmtree(folder)
        return why

    def read(self, make, written, rules, names=()):
        """How `make` reads the files `written`: None when exactly as `rules`."""
        return self.sandboxed(written, names, lambda folder, files: make.reading(folder, files, rules))

    def runs(self, make, written, goals=(), names=()):
        """What `make -n` shows it would run for `goals` under the `written`
        files, with its built-in rules and suffixes, a last rule
        being the written file's own (as in a build, which remakes it), and
        files of the `names` there (the sources, and every file the rules name,
        as after a build):
        None when nothing but the goal's empty recipe."""
        def question(folder, files):
            kept = {}
            for f in files:
                path = os.path.join(folder, f)
                kept[path] = open(path, "rb").read()
                open(path, "wb").write(re.sub(rb"^out\.mk:", f.encode() + b":", kept[path], flags=re.M))
            bsd = isinstance(make, BsdMake)
            include = b'.include "%s"\n' if bsd else b"include %s\n"
            open(os.path.join(folder, "runs.mk"), "wb").write(
                (b".MAIN: runs-all\n" if bsd else b"") + b"runs-all:" +
                b"".join(b" " + g for g in goals) + b" ; @:\n" +
                b"".join(include % f.encode() for f in files))
            env = dict(os.environ, HOME=os.path.join(folder, "home"), LC_ALL="C")
            for v in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS", "MAKEFILES", "GNUMAKEFLAGS", ".MAKEFLAGS"):
                env.pop(v, None)
            there = {os.path.join(folder.encode(), canonical(n)) for n in names
                     if b"/" not in canonical(n) and b"\0" not in n}
            there = [p for p in sorted(there) if not os.path.lexists(p)]
            for path in there:
                open(path, "wb").close()
            r = run([BSD_MAKE if bsd else GNU_MAKE, "-n", "-f", "runs.mk", "runs-all"], folder, env)
            for path in there:
                os.remove(path)
            os.remove(os.path.join(folder, "runs.mk"))
            for path, text in kept.items():
                open(path, "wb").write(text)
            shown_lines = [l for l in r.stdout.split(b"\n")
                           if l.strip() and l != b":" and not l.startswith((b"make", b"bmake"))]
            return "runs %s" % shown(b"|".join(shown_lines)[:200]) if shown_lines else None
        return self.sandboxed(written, (), question)

    def harmless(self, make, written, goals, names=()):
        """None when `make` takes no recipe, variable, rule or directive from
        `written` and creates nothing, else what it does."""
        return self.sandboxed(
            written, names,
            lambda folder, files: make.harm(folder, files, make.ask(folder, files, goals, keep_going=True)))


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
MADE = [b".sh", b".c", b".w", b".ym", b".w.o", b".c.o", b".y.c", b".o.out", b".w.o.out",
        b".END.c", b".END.sh", b".tex.h", b".h.o", b".out", b".c.out.out", b".END.mk",
        b".END.x.c", b".END.o", b"./.sh", b".//./.w.o"]
GLOBS = [b"x*.h", b"x?.h", b"x[ab].h", b"x[!a].h", b"x{a,b}.h", b"x[.h", b"x].h", b"x{.h",
         b"x}.h", b"x{a}.h", b"*", b"?"]
TILDES = [b"~/x.h", b"~", b"~root/x.h", b"~x.h", b"x~/y.h", b"a~"]
ORDINARY = [b"a.h", b"dir/sub/a-b_c.d+e@f,g.h", b"A0Z9.hpp", b"../up.h", b"-x.h",
            b"+x.h", b"@x.h", b",x.h", b"x.", b".x", b"/abs/x.h",
            "é.h".encode(), b"\x80\xff.h", b"\xc3\xa9/\xe2\x82\xac.h"]


INCDEPS = []  # the binary under test, set by the test


def incdeps(args, cwd, argv0=b"incdeps"):
    return run([argv0] + args, cwd, executable=INCDEPS[0])


def one_line(name):
    return name.replace(b"\n", b"?").replace(b"\r", b"?")


class Misreading:
    """Whether some make misreads a name written as 1.1.0 wrote it, cached."""

    def __init__(self, sandbox):
        self.sandbox, self.cache = sandbox, {}

    def __call__(self, text, rules, names):
        """Some make's reading of `text`, when it is not `rules` exactly or
        brings more than names (an implicit rule, a special target...)."""
        if text not in self.cache:
            self.cache[text] = None
            # The files a glob in a target word would match.
            names = list(names) + sorted({d for r in rules for w in re.split(rb"[ \t\v\f]+", r.target)
                                          for d in glob_matches(w) if d not in names})
            for make in makes():
                why = self.sandbox.read(make, [text], rules, names) or \
                    self.sandbox.harmless(make, [text], [r.target for r in rules], names) or \
                    self.sandbox.runs(make, [text], [r.target for r in rules]) or \
                    self.sandbox.runs(make, [text], (), list(names) + [r.target for r in rules] +
                                      [p for r in rules for p in r.prerequisites])
                if why:
                    self.cache[text] = "%s: %s" % (make.label, why)
                    break
        return self.cache[text]

    def prerequisite(self, name):
        return self(b"s.o: " + as_written(name) + b"\n", [Rule(b"s.o", [name])], [name])

    def source(self, name):
        text = as_written(object_name(name)) + b": h.h\n\nout.mk: " + as_written(name) + b"\n"
        return self(text, [Rule(object_name(name), [b"h.h"]), Rule(b"out.mk", [name])], [name])

    def target_of(self, name):
        """A source's target alone, as a run without -o writes it."""
        text = as_written(object_name(name)) + b": h.h\n"
        return self(text, [Rule(object_name(name), [b"h.h"])], [name])

    def output(self, path):
        text = b"s.o: h.h\n\n" + as_written(path) + b": s.c\n"
        return self(text, [Rule(b"s.o", [b"h.h"]), Rule(path, [b"s.c"])], [path])


def read_exactly(sandbox, written, rules, names, what, one_by_one):
    """Every make must read `written` as `rules`; on a failure, `one_by_one`
    (a list of (name, written, rules)) finds the names to blame."""
    for make in makes():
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
    prefix = one_line(name) + b": "
    if not (r.stderr.startswith(prefix) and r.stderr.endswith(b"\n") and
            message_pattern().fullmatch(r.stderr[len(prefix):-1])):
        fail("%s %s: message %s" % (what, shown(name), shown(r.stderr)))
    if set(os.listdir(folder)) != before:
        fail("%s %s: refused, but something was created" % (what, shown(name)))


def necessary(refused, names, misreads, what, top):
    """Each byte for which incdeps refuses a name has a witness that make
    misreads, "a" BYTE "z.c"; each name refused for another reason is one
    that make misreads; where no make misreads it, the database judge's
    harm (under `top`) is the witness."""
    refused_bytes = {n[1] for n in refused if names.get(n) == "inside"}
    for name in refused:
        if names.get(name) == "inside" or not set(name) & refused_bytes:
            if not misreads(name) and not database_witness(os.path.join(top, "database"), what, name):
                fail("%s %s is refused, but every make reads it back" % (what, shown(name)))
    print("  %s bytes refused: %s" % (what, shown(bytes(sorted(refused_bytes)))))


