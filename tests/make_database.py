"""The database judge: what a dependency file adds to what each make knows.

For a file incdeps wrote (or would have written), each make is asked what it
knows with the file and without it, in a sandbox folder that holds the files
incdeps read (the sources), and the two answers are compared:

- GNU make (with and without .SECONDEXPANSION:): `make -p -n -k` with its
  built-in rules, asked for the written targets as a build asks for its
  objects (a rule `judge-all: TARGETS` in the probe, the same with the file
  and without); the database's variables, implicit rules, vpath and files,
  the commands `-n` shows, what it says on standard error and its status;
- bmake: `-dg1` (targets and their flags, global variables, suffixes,
  transformations) and `-dp` (the links each rule of the file adds), written
  to a file of their own (-dF), the commands `-n` shows, its messages and
  its status.

A `.DEFAULT` rule (`: default NAME`) stands for a file no rule makes, so
that a missing header stops nothing and every command make would run shows.

The file may add exactly the rules it was meant to hold, each target with
its prerequisites as file names: entries for the targets and for the
prerequisites (which nothing makes: `.DEFAULT`), a longer MAKEFILE_LIST,
and nothing else. What else it adds is harm, named in one line each: a
variable, a pattern or suffix rule, a suffix, a changed built-in rule, a
special target or attribute, an order-only or double-colon rule, a file
that make's built-in rules would make (a command `-n` shows that it did
not show without the file), another file read, a message, an error, a
change of status, or a file created.

Make splits a name at its blanks into words, each a file name of its own:
the judge takes the targets' words as each make splits them (GNU make at
space and tab not escaped by a backslash, BSD make at every blank), and
asks no more of a prerequisite's words than that each is a plain file; but
for one target it may be asked to list (the rule that makes the dependency
file itself depend on every source), each make must also have every word of
every prerequisite among the target's prerequisites when it makes it (GNU
make's `$+`, none order-only; bmake's `${.ALLSRC}`), a glob as itself.

Used by make_short_names_test.py; `python3 tests/make_database.py INCDEPS
ARGS...` judges one run of incdeps in the current folder and prints what it
finds.
"""
import os
import re
import shutil
import subprocess
import sys
import time

GNU_MAKE = shutil.which("make")
BSD_MAKE = shutil.which("bmake")

# A limit that catches a hang, not a slow machine: far above what a make
# run takes here when the machine is idle (well under a second, a few
# seconds for the largest batches), and scaled by the load.
IDLE_LIMIT = 120


def load_average():
    try:
        return os.getloadavg()[0]
    except OSError:
        return 0.0


def time_limit(idle=IDLE_LIMIT):
    """`idle` seconds, times the load per core when the machine is busier."""
    return idle * max(1.0, load_average() / (os.cpu_count() or 1))


class TimeLimit(Exception):
    """A process stopped by its time limit: says so, with the time it took
    and the load average."""

    def __init__(self, argv, seconds, limit):
        super().__init__("stopped by its time limit, not by a fault: %s ran %.0f s (limit "
                         "%.0f s), load average %.2f" %
                         (os.path.basename(str(argv[0])), seconds, limit, load_average()))


def run(argv, cwd=None, env=None, idle=IDLE_LIMIT, **kw):
    """subprocess.run with a time limit that says what stopped it."""
    limit = time_limit(idle)
    start = time.monotonic()
    try:
        return subprocess.run(argv, cwd=cwd, env=env, capture_output=True, timeout=limit, **kw)
    except subprocess.TimeoutExpired:
        raise TimeLimit(argv, time.monotonic() - start, limit)


def watchdog(idle):
    """Stops the whole test once it has run `idle` seconds times the load
    per core (looked at again when that time comes), saying that a time
    limit, not a fault, stopped it: a hang is caught, a slow machine is
    waited for."""
    import signal
    start = time.monotonic()

    def check(*_):
        elapsed = time.monotonic() - start
        limit = time_limit(idle)
        if elapsed < limit:
            signal.alarm(max(1, int(limit - elapsed)))
            return
        print("stopped by its time limit, not by a fault: ran %.0f s (limit %.0f s, %d s on an "
              "idle machine), load average %.2f" % (elapsed, limit, idle, load_average()),
              flush=True)
        os._exit(1)
    signal.signal(signal.SIGALRM, check)
    signal.alarm(idle)


def shown(name):
    return repr(bytes(name))[1:]


def object_name(source):
    """The target incdeps means for a source: the whole name, what follows
    its last "." replaced by "o"."""
    dot = source.rfind(b".")
    return source if dot < 0 else source[:dot + 1] + b"o"


def as_written(name):
    return name.replace(b"$", b"$$")


def rule_text(target, prerequisites):
    return as_written(target) + b":" + b"".join(b" " + as_written(p) for p in prerequisites) + \
        b"\n"


def clean_env(folder):
    env = dict(os.environ, HOME=os.path.join(folder, "home"), LC_ALL="C")
    for v in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS", "MAKEFILES", "GNUMAKEFLAGS", ".MAKEFLAGS",
              "MAKEOBJDIR", "MAKEOBJDIRPREFIX", "MAKESYSPATH"):
        env.pop(v, None)
    return env


GNU_BLANKS = b" \t"
SPACES = b" \t\v\f"


def gnu_words(text, target=True):
    """The words GNU make 4.3 reads in a rule's targets (`target`) or
    prerequisites, written as `text`. "$$" is "$". It skips blanks, vertical
    tabs and form feeds before a word, and ends a word at a space or a tab;
    before one, an odd run of backslashes keeps the blank in the word and an
    even one ends it, and either run is halved. In a target an escaped blank
    and the blanks after it are one space; prerequisites lose the blanks at
    the end of the line first, and backslashes at the very end are kept. A
    leading "./" and the slashes after it are dropped."""
    text = text.replace(b"$$", b"$")
    if not target:
        text = text.rstrip(SPACES)
    words, i, n = [], 0, len(text)
    while True:
        while i < n and text[i] in SPACES:
            i += 1
        if i >= n:
            return words
        word = bytearray()
        while i < n and text[i] not in GNU_BLANKS:
            if text[i] != 0x5c:  # not a backslash
                word.append(text[i])
                i += 1
                continue
            j = i
            while j < n and text[j] == 0x5c:
                j += 1
            if j == n or text[j] not in GNU_BLANKS:
                word += text[i:j]
                i = j
                continue
            backslashes = j - i
            word += b"\\" * (backslashes // 2)
            i = j
            if backslashes % 2 == 0:
                break
            if target:
                word += b" "
                i += 1
                while i < n and text[i] in GNU_BLANKS:
                    i += 1
            else:
                word.append(text[i])
                i += 1
        words.append(canonical(bytes(word)))


ANY_WORD = None


def bsd_source_words(text):
    """Prerequisites as BSD make splits them: at every blank."""
    return [w.replace(b"$$", b"$") for w in re.split(rb"[ \t\v\f]+", text) if w]


def bsd_words(text):
    """A target as BSD make splits it: at every blank, but one after an odd
    run of backslashes (an escaped blank) or one that a "$" takes as a
    variable's name (dollar_length); "$$" is then "$"."""
    words, word, i = [], bytearray(), 0
    while i < len(text):
        if text[i] == 0x24:  # "$"
            word += text[i:i + dollar_length(text, i)]
            i += dollar_length(text, i)
        elif text[i] in SPACES and (len(word) - len(word.rstrip(b"\\"))) % 2 == 0:
            if word:
                words.append(bytes(word))
            word = bytearray()
            i += 1
        else:
            word.append(text[i])
            i += 1
    if word:
        words.append(bytes(word))
    return [w.replace(b"$$", b"$") for w in words]


def dollar_length(text, i):
    """How many bytes BSD make's parser of a target takes for the "$" at
    `i`: the "$" alone before another "$", ":", ")" or "}", which cannot
    name a variable; else the byte after it, a one-byte name (so "$$ x" is
    the one target "$ x"), or an expression in parentheses or braces, up
    to its matching close."""
    if i + 1 == len(text) or text[i + 1] in b"$:)}":
        return 1
    if text[i + 1] not in b"({":
        return 2
    opening, closing, depth = text[i + 1], b")}"[b"({".index(text[i + 1])], 0
    for j in range(i + 1, len(text)):
        depth += (text[j] == opening) - (text[j] == closing)
        if depth == 0:
            return j + 1 - i
    return len(text) - i


def placed_rules(place, name):
    """The rules incdeps writes (or would write) for `name` in a place of
    a run, and the files there: "source" (with -o), "source without -o" or
    "output"."""
    if place == "output":
        return [(b"src.o", [b"hdr.h"]), (name, [b"src.c"])], [b"src.c", b"hdr.h"]
    rules = [(object_name(name), [b"hdr.h"])]
    if place == "source":
        rules.append((b"out.mk", [name]))
    return rules, [name, b"hdr.h"]


def database_witness(top, place, name):
    """The harm the database judge finds in what incdeps would write for
    `name` in `place` (placed_rules), judged alone in a directory under
    `top`: the witness the other judges defer to."""
    rules, files = placed_rules(place, name)
    listed = b"out.mk" if place == "source" else None
    return Judge(top)(b"".join(rule_text(t, p) + b"\n" for t, p in rules), rules, files,
                      listed=listed)


class Facts:
    """What one make run knows."""

    def __init__(self):
        self.status = 0
        self.messages = []
        self.commands = []
        self.variables = {}
        self.sections = {}
        self.entries = {}
        self.links = []
        self.makefiles = b""


# --- GNU make -------------------------------------------------------------

# ("Builtin rule" is left out: GNU make 4.3 shows it on .SUFFIXES in one run and
# not in the next.)
GNU_ENTRY_FLAGS = re.compile(rb"^#  (Phony target|Precious file|Command line target|"
                             rb"Intermediate file|Secondary file|"
                             rb"Also makes|Double-colon|Dependencies commands|"
                             rb"Target-specific|File is an intermediate|Notintermediate|"
                             rb"Implicit/static pattern stem).*$", re.M)


def gnu_entries(files_section):
    entries = {}
    for block in re.split(rb"\n\n+", files_section):
        lines = block.split(b"\n")
        not_target = b"# Not a target:" in lines[:1]
        heads = [l for l in lines if l and not l.startswith((b"#", b"\t"))]
        if not heads:
            continue
        head = heads[0]
        m = re.match(rb"^(.*?)(::?)(?: (.*))?$", head)
        if not m:
            continue
        name, colons, prerequisites = m.group(1), m.group(2), m.group(3) or b""
        recipe_from = re.search(rb"^#  recipe to execute \((.*)\):$", block, re.M)
        recipe = [l for l in lines if l.startswith(b"\t")]
        flags = sorted(set(GNU_ENTRY_FLAGS.findall(block)))
        variables = [l for l in lines[lines.index(head) + 1:]
                     if l and not l.startswith((b"#", b"\t"))]
        entries[name] = {
            "target": not not_target, "colons": colons, "prerequisites": prerequisites,
            "recipe": (recipe_from.group(1) if recipe_from else None, recipe),
            "flags": flags, "variables": variables,
        }
    return entries


def gnu_facts(r):
    facts = Facts()
    facts.status = r.returncode
    facts.messages = [l for l in r.stderr.split(b"\n") if l]
    text = b"\n" + r.stdout
    head, _, database = text.partition(b"\n# GNU Make ")
    facts.commands = [l for l in head.split(b"\n") if l]
    # The database is printed once, at the end.
    database = re.sub(rb"\n# (strcache|No strcache|current buf|other used|other free|hash-table|Load=|Finished|"
                      rb"Make data base|\d+ files, |files hash).*", b"", database)
    sections = re.split(rb"\n# (Variables|Pattern-specific Variable Values|Directories|"
                        rb"Implicit Rules|Files|VPATH Search Paths)\n", database)
    named = dict(zip(sections[1::2], sections[2::2]))
    lines = named.get(b"Variables", b"").split(b"\n")
    for i, line in enumerate(lines[:-1]):
        m = re.match(rb"^(.*?) (:?:?=|\+=|\?=|!=) ?(.*)$", lines[i + 1])
        if line.startswith(b"# ") and m and not lines[i + 1].startswith(b"#"):
            facts.variables[m.group(1)] = (line[2:], m.group(2), m.group(3))
    facts.makefiles = facts.variables.pop(b"MAKEFILE_LIST", (b"", b"", b""))[2]
    for key in (b"Pattern-specific Variable Values", b"Implicit Rules", b"VPATH Search Paths"):
        facts.sections[key] = re.sub(rb"\n# (\d+ implicit rules|\d+ pattern-specific).*", b"",
                                     named.get(key, b""))
    facts.entries = gnu_entries(named.get(b"Files", b""))
    # A stop while reading the makefiles leaves no database: no section.
    facts.read = b"Files" in named
    return facts


def gnu_probe(second, included):
    return (b"judge-all:\n" + (b".SECONDEXPANSION:\n" if second else b"") +
            b".DEFAULT: ; : default $@\n" +
            b"".join(b"include %s\n" % f for f in included))


def ask_gnu(folder, second, goals, included):
    open(os.path.join(folder, "probe.mk"), "wb").write(gnu_probe(second, included))
    r = run([GNU_MAKE, "-p", "-n", "-k", "-f", "probe.mk", "--", "judge-all"] + goals, folder,
            clean_env(folder))
    return gnu_facts(r)


def ask_listed(folder, gnu, second, included, target):
    """The prerequisites each make has for `target` when it makes it, after
    every expansion, as it shows them: GNU make's `$+` and `$|`, bmake's
    `${.ALLSRC}`, each a line of names joined by spaces (None when make
    never made it)."""
    if gnu:
        probe = gnu_probe(second, included) + \
            b"%s: ; $(info judge-prerequisites $+)$(info judge-order-only $|)\n" % target
        make = [GNU_MAKE]
    else:
        probe = bsd_probe(included) + \
            b"%s: .NOTMAIN\n\t@: judge-prerequisites ${.ALLSRC}\n" % target
        make = [BSD_MAKE]
    open(os.path.join(folder, "listed.mk"), "wb").write(probe)
    r = run(make + ["-n", "-k", "-f", "listed.mk", "--", target], folder, clean_env(folder))
    os.remove(os.path.join(folder, "listed.mk"))
    m = re.search(rb"^(?:: )?judge-prerequisites (.*)$", r.stdout, re.M)
    o = re.search(rb"^judge-order-only (.*)$", r.stdout, re.M)
    return (m.group(1) if m else None), (o.group(1) if o else b"")


def listed_harm(read, order_only, prerequisites, gnu, home):
    """The words of `prerequisites` that a make lost (not among those it
    read, `read`) or read as order-only. Both are cut at spaces alone: a
    name may hold other blanks, and GNU make joins names with a space. GNU
    make puts the home folder in place of a "~" that starts a word; a glob
    must be read as itself, the source being there for it to match."""
    if read is None:
        return ["never makes the rule's target"]
    if order_only.strip(b" "):
        return ["makes %s an order-only prerequisite" % shown(order_only[:200])]
    names = set(read.split(b" "))
    for p in prerequisites:
        words = gnu_words(as_written(p), False) if gnu else bsd_source_words(as_written(p))
        for w in [t for word in words for t in word.split(b" ") if t]:
            seen = {w, canonical(w)}
            if gnu and (w == b"~" or w.startswith(b"~/")):
                seen.add(home + w[1:])
            if seen & names:
                continue
            return ["loses the prerequisite %s (of %s)" % (shown(w[:100]), shown(p[:100]))]
    return []


def compare_gnu(base, got, targets, exact, included, allowed):
    """The harm in `got` (with the written files) against `base` (without):
    a list of lines. `targets`: the written targets' words; `exact`: for
    each target word whose prerequisites must be read as written, those
    prerequisites."""
    harm = []
    # What make says, its status and what it would run.
    new_messages = [m for m in got.messages if m not in base.messages]
    harm += ["says %s" % shown(m[:200]) for m in new_messages[:3]]
    if got.status != base.status:
        harm.append("status %d, not %d" % (got.status, base.status))
    if not got.read:
        return harm
    missing = {n for n, e in got.entries.items() if is_default(e)}
    harm += command_harm(base.commands, got.commands, missing)
    harm += missing_harm(base.commands, got.commands, allowed)
    # Variables, rules, search paths.
    for name in sorted(set(got.variables) | set(base.variables)):
        if got.variables.get(name) != base.variables.get(name):
            harm.append("variable %s: %s" % (shown(name), shown(b" ".join(
                got.variables.get(name, (b"", b"", b"(gone)")))[:200])))
    harm += makefiles_harm(base.makefiles, got.makefiles, included)
    for key, body in got.sections.items():
        if body != base.sections.get(key):
            harm.append("%s differ: %s" % (key.decode(), shown(first_difference(
                base.sections.get(key, b""), body))))
    # Files.
    for name, entry in got.entries.items():
        why = gnu_entry_harm(name, entry, base.entries.get(name), targets, missing)
        if why:
            harm.append("%s: %s" % (shown(name), why))
    for name, prerequisites in exact.items():
        split = [p for p in prerequisites if gnu_words(as_written(p)) != [canonical(p)]]
        if split:
            harm.append("%s: reads %s as other words" % (shown(name), shown(split[0])))
        entry, before = got.entries.get(name), base.entries.get(name)
        want = b" ".join(canonical(p) for p in prerequisites)
        implicit = before["prerequisites"] if before else b""
        read = entry["prerequisites"] if entry else b""
        if read not in (want, implicit + b" " + want, want + b" " + implicit):
            harm.append("%s: reads the prerequisites %s" % (shown(name), shown(read[:200])))
    return harm


def canonical(name):
    """A name as GNU make takes it: without "./" in front."""
    while name.startswith(b"./") and len(name) > 2:
        name = name[2:].lstrip(b"/") or b"/"
    return name


def is_default(entry):
    """Whether an entry is made by the probe's .DEFAULT rule: a file that no
    rule makes."""
    return entry["recipe"][0] is not None and entry["recipe"][0].startswith(b"from 'probe.mk'")


def makefiles_harm(base, got, included):
    """The makefiles read with the written files, against those without
    and the written ones: the others read, or the written file after which
    make stopped reading."""
    want, read = base.split() + list(included), got.split()
    others = [f for f in read if f not in want]
    if others:
        return ["reads the makefiles %s" % shown(b" ".join(others)[:200])]
    if read != want:
        last = [f for f in read if f in included][-1:]
        return ["stops reading after %s" % shown(b"".join(last) or b"the probe")]
    return []


def first_difference(a, b):
    al, bl = a.split(b"\n"), b.split(b"\n")
    extra = [l for l in bl if l not in al] or [b"-" + l for l in al if l not in bl]
    return b"|".join(extra[:3])[:200]


def stem(word):
    """A file name without its last suffix: make's suffix and pattern rules
    join the files of one stem."""
    dot = word.rfind(b".")
    return word[:dot] if dot > 0 and b"/" not in word[dot:] else None


EXISTING = set()  # the files in the judge's folder, for mentions()


def mentions(line, missing):
    """Whether a command or a list of prerequisites names a file that no
    rule makes, or a file that is not there of the same stem (what a
    suffix rule makes from it). Words end at a space or a tab alone, as
    make's own do: a vertical tab or a form feed is part of a name. A
    missing name that holds a blank (GNU make reads "a\\ b.c" as "a b.c")
    is several words of the line, found as they stand together."""
    stems = {stem(m) for m in missing} - {None}
    words = [w for w in re.split(rb"[ \t]+", line) if w]
    if any(w in missing or (stem(w) in stems and w not in EXISTING) for w in words):
        return True
    spaced = b" " + b" ".join(words) + b" "
    return any(b" " + b" ".join(w for w in re.split(rb"[ \t]+", m) if w) + b" " in spaced
               for m in missing if re.search(rb"[ \t]", m.strip(b" \t")))


def missing_harm(base, got, allowed):
    """The files make looks for, finds no rule for (the .DEFAULT rule's
    lines) and were not looked for without the file: each must be a word
    the file was meant to name (`allowed`: a function), and each missing
    file it was meant to name exactly (`allowed.exact`) must be among
    them."""
    before = {l for l in base if l.startswith(b": default ")}
    looked = {l[len(b": default "):] for l in got if l.startswith(b": default ")}
    harm = []
    # (A file of the same stem as one looked for is made from it.)
    for name in sorted(allowed.exact - looked):
        if not mentions(name, looked):
            harm.append("does not look for %s" % shown(name[:200]))
    for line in got:
        if line.startswith(b": default ") and line not in before and \
                not allowed(line[len(b": default "):]):
            harm.append("looks for %s, a name not written" %
                        shown(line[len(b": default "):][:200]))
    return harm


def command_harm(base, got, missing):
    """What -n shows with the file and not without (or the reverse), but
    the .DEFAULT rule's lines and the commands that name a file no rule
    makes (`missing`), where a real build stops for want of that file."""
    def counted(lines):
        c = {}
        for l in lines:
            if not l.startswith(b": default ") and not re.match(rb"^b?make(\[\d+\])?: ", l) \
                    and not re.match(rb"^`.*' is up to date\.$", l, re.S) \
                    and not mentions(l, missing):
                c[l] = c.get(l, 0) + 1
        return c
    b, g = counted(base), counted(got)
    more = [l for l in g if g[l] > b.get(l, 0)]
    fewer = [l for l in b if b[l] > g.get(l, 0)]
    harm = []
    if more:
        harm.append("runs %s" % shown(b"|".join(more)[:200]))
    if fewer:
        harm.append("no longer runs %s" % shown(b"|".join(fewer)[:200]))
    return harm


def gnu_entry_harm(name, entry, base, targets, missing):
    recipe_from, recipe = entry["recipe"]
    if entry["colons"] == b"::" and (base is None or base["colons"] != b"::"):
        return "a double-colon rule"
    if entry["variables"] and (base is None or entry["variables"] != base["variables"]):
        return "target-specific variables %s" % shown(b"|".join(entry["variables"])[:200])
    if b" | " in b" " + entry["prerequisites"] + b" " and \
            (base is None or entry["prerequisites"] != base["prerequisites"]):
        return "order-only prerequisites %s" % shown(entry["prerequisites"][:200])
    flags = [f for f in entry["flags"] if not f.startswith(b"Implicit/static")]
    base_flags = [] if base is None else \
        [f for f in base["flags"] if not f.startswith(b"Implicit/static")]
    if flags != base_flags:
        return "attributes %s" % shown(b", ".join(flags))
    made = recipe and not is_default(entry) and (base is None or entry["recipe"] != base["recipe"])
    # Made from a file that no rule makes: a real build stops there.
    if made and not mentions(entry["prerequisites"], missing):
        return "made by %s: %s" % (shown(recipe_from or b"?"), shown(b"|".join(recipe)[:200]))
    if base is not None and base["recipe"][0] == b"built-in" and entry["recipe"] != base["recipe"]:
        return "its built-in recipe is now %s" % shown(b"|".join(recipe)[:200])
    if entry["target"] and (name not in targets and ANY_WORD not in targets) and \
            (base is None or not base["target"]) and not made and \
            not any(f.startswith(b"Implicit/static") for f in entry["flags"]):
        return "a rule for it, which is not a written target's word"
    if base is not None and entry["prerequisites"] != base["prerequisites"] and \
            (name not in targets and ANY_WORD not in targets):
        return "prerequisites %s, though not a written target" % \
            shown(entry["prerequisites"][:200])
    return None


# --- BSD make -------------------------------------------------------------

def bsd_probe(included):
    return (b".MAIN: judge-all\njudge-all:\n" +
            b".DEFAULT: ; : default ${.TARGET}\n" +
            b"".join(b'.include "%s"\n' % f for f in included))


# Variables that name what make read and what it was asked.
BSD_OWN_VARIABLES = {b".ALLTARGETS", b".MAKE.MAKEFILES", b".MAKEFLAGS", b".MAKE.LEVEL",
                     b".MAKE.PID", b".MAKE.PPID",
                     b".MAKEOVERRIDES", b".PARSEDIR", b".PARSEFILE", b".INCLUDEDFROMDIR",
                     b".INCLUDEDFROMFILE"}


def ask_bsd(folder, goals, included):
    open(os.path.join(folder, "probe.mk"), "wb").write(bsd_probe(included))
    trace = os.path.join(folder, "trace.txt")
    # The goals are asked for on the command line, which sys.mk expands
    # once unless _TARGETS is set (_TARGETS := ${.TARGETS}): a goal that
    # holds a "$" stopped it there, before the written file was read.
    r = run([BSD_MAKE, "-n", "-k", "-d", "g1p", "-dF" + trace, "-f", "probe.mk",
             "_TARGETS=judge-all", "--", "judge-all"] + goals, folder, clean_env(folder))
    text = open(trace, "rb").read()
    os.remove(trace)
    facts = Facts()
    facts.status = r.returncode
    facts.messages = [l for l in r.stderr.split(b"\n") if l]
    facts.commands = [l for l in r.stdout.split(b"\n") if l]
    parse, _, graph = text.partition(b"#*** Input graph:\n")
    inside = False
    for line in parse.split(b"\n"):
        if line.startswith(b"Parse_SetInput: file "):
            name = line[len(b"Parse_SetInput: file "):].split(b", line")[0]
            inside = name in included
            continue
        if line.startswith(b"ParseEOF: returning to file "):
            inside = line[len(b"ParseEOF: returning to file "):].split(b",")[0] in included
            continue
        if inside and line.startswith(b"# ParseLinkSrc: added child "):
            facts.links.append(line[len(b"# ParseLinkSrc: added child "):])
    nodes, _, rest = graph.partition(b"#*** Global Variables:\n")
    for m in re.finditer(rb"^# (.*), flags \d+, type ([0-9a-f]+), made \d+$", nodes, re.M):
        facts.entries[m.group(1)] = int(m.group(2), 16)
    variables, _, rest = rest.partition(b"#*** Command-line Variables:\n")
    for line in variables.split(b"\n"):
        m = re.match(rb"^(\S+)\s+= ?(.*)$", line)
        if m:
            facts.variables[m.group(1)] = m.group(2)
    facts.makefiles = facts.variables.get(b".MAKE.MAKEFILES", b"")
    # A suffix's count of references changes with every name that has it.
    suffixes = re.sub(rb"^(# `.*') \[\d+\]", rb"\1", rest.partition(b"#*** Suffixes:\n")[2],
                      flags=re.M)
    facts.sections[b"Suffixes"], _, facts.sections[b"Transformations"] = \
        suffixes.partition(b"#*** Transformations:\n")
    return facts


OP_DEPENDS = 0x1


def compare_bsd(base, got, targets, exact, included, allowed):
    harm = []
    new_messages = [m for m in got.messages if m not in base.messages]
    harm += ["says %s" % shown(m[:200]) for m in new_messages[:3]]
    if got.status != base.status:
        harm.append("status %d, not %d" % (got.status, base.status))
    missing = {l[len(b": default "):] for l in got.commands if l.startswith(b": default ")}
    harm += command_harm(base.commands, got.commands, missing)
    harm += missing_harm(base.commands, got.commands, allowed)
    for name in sorted(set(got.variables) | set(base.variables)):
        if name not in BSD_OWN_VARIABLES and got.variables.get(name) != base.variables.get(name):
            harm.append("variable %s = %s" % (shown(name), shown(got.variables.get(name, b"(gone)")[:200])))
    harm += makefiles_harm(base.makefiles, got.makefiles, included)
    for key in (b"Suffixes", b"Transformations"):
        if got.sections.get(key) != base.sections.get(key):
            harm.append("%s differ: %s" % (key.decode(), shown(first_difference(
                base.sections.get(key, b""), got.sections.get(key, b"")))))
    for name, kind in got.entries.items():
        before = base.entries.get(name)
        if before is not None and kind == before:
            continue
        allowed = {0, OP_DEPENDS} if before is None else {before, before | OP_DEPENDS}
        if kind not in allowed:
            harm.append("%s: type %x%s" % (shown(name), kind,
                                           "" if before is None else ", not %x" % before))
        elif kind & OP_DEPENDS and not (before or 0) & OP_DEPENDS and (name not in targets and ANY_WORD not in targets):
            harm.append("%s: a rule for it, which is not a written target's word" % shown(name))
    for link in got.links:
        # "TARGET - CHILD", where either may hold " - ".
        if ANY_WORD not in targets and not any(link.startswith(t + b" - ") for t in targets):
            harm.append("links %s, for a target not written" % shown(link[:200]))
            break
    for name, prerequisites in exact.items():
        split = [p for p in prerequisites if bsd_words(as_written(p)) != [p]]
        if split:
            harm.append("%s: reads %s as other words" % (shown(name), shown(split[0])))
    if exact:
        want = [t + b" - " + p for t, ps in exact.items() for p in ps]
        if got.links != want:
            extra = [l for l in got.links if l not in want] or \
                [b"-" + l for l in want if l not in got.links]
            harm.append("links %s" % shown(b"|".join(extra[:3])[:200]))
    return harm


# --- The judge ------------------------------------------------------------

def gnu_stops(top, texts, chunk=200):
    """For each of `texts`, a file of rules: the line with which GNU make
    stops reading it (its fatal error), or None. GNU make reads a chunk of
    them in turn, and is asked again after the one it stopped at; two
    chunks at a time."""
    import concurrent.futures
    folder = os.path.join(top, "stops")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "home"))
    for i, text in enumerate(texts):
        open(os.path.join(folder, "w%d.mk" % i), "wb").write(text)
    env = clean_env(folder)
    found = [None] * len(texts)

    def one(start):
        i, end = start, min(start + chunk, len(texts))
        while i < end:
            top_file = "top%d.mk" % start
            open(os.path.join(folder, top_file), "wb").write(
                b"judge-none: ;\n" + b"".join(b"include w%d.mk\n" % k for k in range(i, end)))
            r = run([GNU_MAKE, "-n", "-f", top_file, "judge-none"], folder, env)
            m = re.search(rb"^w(\d+)\.mk:\d+: \*\*\* .*Stop\.$", r.stderr, re.M)
            if not m:
                return
            k = int(m.group(1))
            found[k] = m.group(0)
            i = k + 1
    try:
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            list(pool.map(one, range(0, len(texts), chunk)))
        return found
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def new_targets(base, got, gnu):
    """The names that are targets with the file and were not without it."""
    if gnu:
        return {n for n, e in got.entries.items()
                if e["target"] and not (n in base.entries and base.entries[n]["target"]) and
                not re.fullmatch(rb"w\d+\.mk", n)}
    return {n for n, kind in got.entries.items()
            if kind & OP_DEPENDS and not base.entries.get(n, 0) & OP_DEPENDS} | \
        {l.split(b" - ", 1)[0] for l in got.links}


LABELS = ("GNU make", "GNU make with .SECONDEXPANSION:", "bmake")


def listing(folder):
    found = set()
    for root, dirs, files in os.walk(os.fsencode(folder)):
        for name in files + dirs:
            found.add(os.path.relpath(os.path.join(root, name), os.fsencode(folder)))
    return found


def inside(name):
    """Whether a relative name stays inside its folder: not absolute, no
    ".." in it."""
    return not name.startswith(b"/") and b".." not in name.split(b"/")


def make_files(folder, names, text=b'#include "h.h"\n'):
    """Makes the files `names` in `folder` (the sources incdeps read): the
    names that could be made."""
    made = []
    for name in names:
        if not inside(name):
            continue
        path = os.path.join(os.fsencode(folder), name)
        try:
            if name.endswith(b"/"):  # a folder
                os.makedirs(path, exist_ok=True)
                made.append(name)
                continue
            if os.path.isdir(path):
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if not os.path.lexists(path):
                open(path, "wb").write(text)
            made.append(name)
        except OSError:
            pass
    return made


def decoys(name):
    """Files that a glob or a brace in `name` would match, were it read as
    one: a "*" matching nothing or one byte, a "?" or a bracket one byte
    (a "?" also "b", which no word of a short name is: the file "a" is the
    other word of "? a"), a brace its first choice; and as GNU make's glob reads a name, a
    backslash making the next byte plain ("\\*{" matches the file "*{")
    and a "[" with no "]" after it a plain "[" too; and the member of an
    archive member."""
    found = set()
    unescaped = [re.sub(rb"\\(.)", rb"\1", name)] if re.search(rb"[*?[]", name) else []
    for one in [re.sub(rb"\[!?([^\]]?)[^\]]*\]", rb"\1", name), name] + unescaped:
        one = re.sub(rb"\{([^{},]*)[^{}]*\}", rb"\1", one)
        found |= {one.replace(b"*", b"").replace(b"?", byte) for byte in (b"a", b"b")}
    if re.search(rb"[*?[]", name):
        found |= {glob_match(name, star, byte) for star, byte in
                  ((b"", b"a"), (b"a", b"a"), (b"", b"b"))}
    # GNU make's rule "(%): %" puts the file MEMBER into an archive, for a
    # name "(MEMBER)" as for "LIB(MEMBER)".
    member = re.search(rb"\((.+)\)$", name)
    if member:
        found.add(member.group(1))
    return {one for one in found if one and one != name and not one.startswith(b"/") and
            not re.search(rb"(^|/)\.\.?(/|$)", one)}


def name_decoys(name):
    """The decoys of a name's words, as either make splits them (GNU make at
    spaces and tabs alone: "[<VT>]" is one glob to it); and, after a word of
    an odd run of backslashes and a blank, which GNU make reads as a name
    that begins with the blank, the file its built-in rules make that name
    from, the blanks dropped (" a.o" is compiled from "a.c", " a" linked
    from it)."""
    words = set(re.split(rb"[ \t\v\f]+", name)) | set(re.split(rb"[ \t]+", name))
    found = {d for w in words for d in decoys(w)}
    for m in re.finditer(rb"(?:^|[ \t\v\f])(?:\\\\)*\\[ \t]+([^ \t\v\f]+)", name):
        rest = m.group(1)
        dot = rest.rfind(b".")
        source = (rest[:dot] if dot > rest.rfind(b"/") else rest) + b".c"
        if inside(source):
            found.add(source)
    return found


def glob_match(pattern, star, byte=b"a"):
    """A file name the glob `pattern` matches, read as glob(3) reads it:
    "\\" makes the next byte plain, "*" matches `star`, "?" `byte`, a
    bracket one byte of its set (a byte outside it when it starts with
    "!" or "^"), and a "[" with no "]" to close it is plain."""
    out, i = bytearray(), 0
    while i < len(pattern):
        c = pattern[i:i + 1]
        if c == b"\\" and i + 1 < len(pattern):
            out += pattern[i + 1:i + 2]
            i += 2
            continue
        if c == b"[":
            j = i + 1
            negated = pattern[j:j + 1] in (b"!", b"^")
            j += negated
            j += pattern[j:j + 1] == b"]"  # a "]" first is in the set
            close = pattern.find(b"]", j)
            if close >= 0 and b"/" not in pattern[i:close]:
                chosen = pattern[i + 1 + negated:close] or b"]"
                if negated:
                    out += next(bytes([b]) for b in b"ab_" if bytes([b]) not in chosen)
                else:
                    out += chosen[:1]
                i = close + 1
                continue
        out += star if c == b"*" else byte if c == b"?" else c
        i += 1
    return bytes(out)


def variants(words, folder):
    """The words GNU make reads for `words`, misread as other file names as
    doc/make-names.md says: a leading "~" is a home folder, "\\\\" a
    backslash, and the vertical tabs and form feeds around a line's words
    are dropped."""
    home = os.fsencode(os.path.join(folder, "home"))
    found = set(words)
    for w in words:
        for one in (w, w.strip(b"\v\f")):
            found.add(one)
            found.add(canonical(one))
            found.add(re.sub(rb"^~", home.replace(b"\\", b"\\\\"), one))
            found.add(one.replace(b"\\\\", b"\\"))
    return found


def allowed_names(rules, exact, gnu, folder):
    """Which missing files a make may look for under the written rules:
    with `exact`, the prerequisites as written; else each word of a target
    or a prerequisite as the make splits it, a word cut at a "#" (a
    comment), and, for GNU make, a word whose "~" it put a home folder in
    place of."""
    if exact:
        names = {canonical(p) if gnu else p for _, ps in rules for p in ps}
        allowed = lambda n: n in names  # noqa: E731
        allowed.exact = {n for n in names
                         if not os.path.lexists(os.path.join(os.fsencode(folder), n))}
        return allowed
    names = set()
    for t, ps in rules:
        for text in [t] + list(ps):
            if gnu:
                words = gnu_words(as_written(text)) + gnu_words(as_written(text), False)
            else:
                words = bsd_words(as_written(text)) + bsd_source_words(as_written(text))
            for w in words:
                names.add(w)
                names.add(canonical(w))
                if b"#" in w:
                    names.add(w[:w.index(b"#")])
    if gnu:
        names = variants(names, folder)
    home = os.fsencode(os.path.join(folder, "home"))
    allowed = lambda n: n in names or (gnu and n.startswith(home))  # noqa: E731
    allowed.exact = set()
    return allowed


class Judge:
    """Judges written files in sandbox folders under `top`."""

    def __init__(self, top, labels=LABELS):
        self.top, self.labels, self.count, self.runs = top, labels, 0, 0
        self.bases = {}

    def folder(self, files):
        self.count += 1
        folder = os.path.join(self.top, "judge%d" % self.count)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "home"))
        make_files(folder, files)
        return folder

    def __call__(self, written, rules, files=(), exact=False, listed=None, first=False):
        """The harm each make finds in `written`, a dependency file meant to
        hold `rules` (a list of (target, prerequisites), as names), with the
        files `files` there: a list of "MAKE: WHY", empty when none. With
        `exact`, each rule's prerequisites must be read as exactly those
        file names (include names, which hold no blank). With `listed`, a
        target, the words of each of its prerequisites must all be among
        those make has when it makes it. `written` may be a list of files,
        included in turn as w0.mk, w1.mk... With `first`, the harm the first
        make to find some finds (a witness needs no more)."""
        # The files a glob in a word would match, were it read as one.
        files = list(files) + sorted({d for t, ps in rules for n in [t] + list(ps)
                                      for d in name_decoys(n)})
        folder = self.folder(files)
        try:
            return self.judged(folder, written if isinstance(written, list) else [written],
                               rules, exact, listed, first)
        except TimeLimit as e:
            return ["%s" % e]
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def judged(self, folder, written, rules, exact, listed=None, first=False):
        found = []
        before = listing(folder)
        EXISTING.clear()
        EXISTING.update(before)
        names = [b"w%d.mk" % i for i in range(len(written))]
        for label in self.labels:
            gnu = label.startswith("GNU")
            second = "SECOND" in label
            words, prerequisites = set(), {}
            for t, ps in rules:
                split = gnu_words(as_written(t)) if gnu else bsd_words(as_written(t))
                words.update(split)
                if gnu:
                    words.update(variants(split, folder))
                # GNU make 4.3 reads a backslash before two blanks otherwise
                # than before one: no model of its words, any is taken.
                if gnu and re.search(rb"\\[ \t]", t):
                    words.add(ANY_WORD)
                if exact:
                    for w in split:
                        prerequisites.setdefault(w, []).extend(ps)

            def put(included):
                """The written files, or empty ones in their place."""
                for name, text in zip(names, written):
                    open(os.path.join(os.fsencode(folder), name), "wb").write(
                        text if included else b"")
                self.runs += 1

            def ask(included, goals):
                put(included)
                if gnu:
                    return ask_gnu(folder, second, goals, included)
                return ask_bsd(folder, goals, included)
            # The goals are the targets the file gives make, as a build asks
            # for each object: found by a first reading, asked for with the
            # file and without.
            got = ask(names, [])
            goals = sorted(n for n in new_targets(self.base0(label, ask, names), got, gnu)
                           if b"=" not in n and n != b"judge-all")
            base = ask([], goals)
            if goals:
                got = ask(names, goals)
            # Each rule the file was meant to hold is there: one of its
            # target's words is a target.
            lost = []
            for t, ps in rules:
                split = gnu_words(as_written(t)) if gnu else bsd_words(as_written(t))
                split = variants(split, folder) if gnu else set(split)
                if ps and split and not split & set(goals) and ANY_WORD not in words:
                    lost.append(t)
            allowed = allowed_names(rules, exact, gnu, folder)
            if gnu:
                harm = compare_gnu(base, got, words, prerequisites, names, allowed)
            else:
                harm = compare_bsd(base, got, words, prerequisites, names, allowed)
            if lost:
                harm.append("reads no rule for %s" % shown(lost[0][:200]))
            if listed is not None and ANY_WORD not in words:
                put(names)
                read, order_only = ask_listed(folder, gnu, second, names, listed)
                harm += listed_harm(read, order_only,
                                    [p for t, ps in rules if t == listed for p in ps], gnu,
                                    os.fsencode(os.path.join(folder, "home")))
            created = listing(folder) - before - {b"probe.mk"} - set(names)
            if created:
                harm.append("created %s" % shown(b" ".join(sorted(created))[:200]))
            found += ["%s: %s" % (label, h) for h in harm]
            if first and found:
                break
        return found

    def base0(self, label, ask, names):
        """What a make knows without the file, asked for nothing."""
        if label not in self.bases:
            self.bases[label] = ask([], [])
        return self.bases[label]

    def blame(self, items, ask):
        """The items that `ask(items)` finds harm in, alone, found by
        halving: a list of (item, harm); an item alone without harm, when
        the whole had some, is reported as ("all at once", harm)."""
        harm = ask(items)
        if not harm:
            return []
        if len(items) == 1:
            return [(items[0], harm)]
        half = len(items) // 2
        found = self.blame(items[:half], ask) + self.blame(items[half:], ask)
        return found or [("all at once", harm)]


def main():
    """Judges one run of incdeps: `make_database.py INCDEPS ARGS...` in a
    folder with the sources."""
    import tempfile
    exe, args = sys.argv[1], [os.fsencode(a) for a in sys.argv[2:]]
    out = None
    if b"-o" in args:
        out = args[args.index(b"-o") + 1]
    r = run([exe] + args)
    if r.returncode != 0:
        print("incdeps: status %d: %s" % (r.returncode, shown(r.stderr)))
        return 1
    written = open(out, "rb").read() if out else r.stdout
    sources = [a for a in args if not a.startswith(b"-") and a != out]
    rules = []
    for block in written.split(b"\n\n")[1:]:
        line = block.rstrip(b"\n")
        target, _, rest = line.partition(b": ")
        rules.append((target.replace(b"$$", b"$"), []))
    top = tempfile.mkdtemp(prefix="incdeps-database-")
    try:
        harm = Judge(top)(written, rules, sources)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    for h in harm:
        print(h)
    print("no harm" if not harm else "%d findings" % len(harm))
    return 1 if harm else 0


if __name__ == "__main__":
    sys.exit(main())
