#!/usr/bin/env python3
"""Every short name, judged by what make knows (make_database.py).

The alphabet is what make reads specially, as the makes and their manuals
say: every blank (space, tab, vertical tab, form feed), the bytes of make's
syntax, variables, functions, globs, braces, archives, order-only names,
escapes, home folders, paths and quotes, CR and LF, a plain letter and the
suffix letters c, o and h. Every name of up to 3 bytes over it is placed:

- as an include name (one source includes them all);
- as a whole source, as is and with ".c" appended, and as a word after a
  blank in a source ("a NAME.c"), each with -o (a run per name, since a
  source's words lead the last rule);
- as a source without -o (many in one run: only the target is written);
- as the -o path (a run per name).

incdeps runs on each. An accepted name: what incdeps wrote must be what it
meant to write (the rule of each source, T: h.h with T the source with what
follows its last "." replaced by "o", "$" written "$$"; with -o, a last rule
OUT: SOURCES), and the judge must find no harm in it; the accepted names are
judged thousands at a time, and a batch with harm is halved to find the
names to blame. A refused name: status 1, nothing on standard output, one
line on standard error that starts with the name (LF and CR shown as "?")
and ": ", nothing created; and a witness: the judge must find harm in what
incdeps would have written for it, judged alone. The judging is shared
among as many processes as there are cores.

With INCDEPS_LONG_NAMES=1 it also places names of 4 and 5 bytes made of
the same bytes around the stems that matter (a, .c, .o, ./, a directive or
special word cut short), and the longest special words of both makes with
those bytes around them. INCDEPS_NAME_BYTES=N stops at names of N bytes,
INCDEPS_PLACEMENTS=a,b runs only those placements, INCDEPS_ACCEPTED_ONLY=1
judges the accepted names alone (the refused ones' witnesses are the most
make runs by far), and INCDEPS_NAMES=FILE
tries only the names in FILE, one Python bytes literal a line (the names
a failure printed).

Prints, for each placement, the names tried, accepted, refused, refused
with a witness, refused without one but listed with a reason, and the
failures. Usage: make_short_names_test.py INCDEPS.
Exits 77 when make or bmake is missing.
"""
import ast
import concurrent.futures
import functools
import itertools
import multiprocessing
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from make_database import (BSD_MAKE, decoys, inside, GNU_MAKE, Judge, object_name, rule_text,
                           shown, time_limit, TimeLimit, load_average, watchdog)  # noqa: E402

BLANKS = b" \t\v\f"
ALPHABET = BLANKS + b"#$(){}[]*?%:;=!|&\\~@+-./,'\"\r\nacoh"
BATCH = 2000  # names judged in one make run
# Only the accepted names are judged; the refusals' witnesses (the most
# runs by far) are not looked for.
ACCEPTED_ONLY = bool(os.environ.get("INCDEPS_ACCEPTED_ONLY"))

failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what, flush=True)


def one_line(name):
    return name.replace(b"\n", b"?").replace(b"\r", b"?")


INCDEPS = []


def incdeps(args, cwd):
    """Runs incdeps in `cwd`, which must be the current folder (a spawn has
    no folder of its own): (status, stdout, stderr), within a time limit."""
    assert os.path.realpath(cwd) == os.path.realpath(os.getcwd())
    r, w = os.pipe()
    e, ew = os.pipe()
    exe = INCDEPS[0]
    pid = os.posix_spawn(exe, [exe] + args, dict(os.environ), file_actions=[
        (os.POSIX_SPAWN_DUP2, w, 1), (os.POSIX_SPAWN_DUP2, ew, 2),
        (os.POSIX_SPAWN_CLOSE, r), (os.POSIX_SPAWN_CLOSE, e),
        (os.POSIX_SPAWN_CLOSE, w), (os.POSIX_SPAWN_CLOSE, ew)])
    os.close(w)
    os.close(ew)
    try:
        out, err = read_all(r, e)
    finally:
        _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), out, err


class InFolder:
    """Runs what follows in a folder, and comes back."""

    def __init__(self, folder):
        self.folder = folder

    def __enter__(self):
        self.back = os.getcwd()
        os.chdir(self.folder)

    def __exit__(self, *exc):
        os.chdir(self.back)


def read_all(r, e):
    import selectors
    sel = selectors.DefaultSelector()
    sel.register(r, selectors.EVENT_READ, b"o")
    sel.register(e, selectors.EVENT_READ, b"e")
    got = {b"o": b"", b"e": b""}
    open_fds = 2
    deadline = time.monotonic() + time_limit(60)
    while open_fds:
        for key, _ in sel.select(timeout=max(0.0, deadline - time.monotonic())):
            chunk = os.read(key.fd, 65536)
            if chunk:
                got[key.data] += chunk
            else:
                sel.unregister(key.fd)
                os.close(key.fd)
                open_fds -= 1
        if time.monotonic() > deadline:
            sel.close()
            raise TimeLimit(["incdeps"], time_limit(60), time_limit(60))
    sel.close()
    return got[b"o"], got[b"e"]


def short_names(lengths=(1, 2, 3)):
    return [bytes(t) for n in lengths for t in itertools.product(ALPHABET, repeat=n)]


# Stems that matter, for the names of 4 and 5 bytes.
STEMS = [b"a", b".c", b".o", b"./", b".in", b".if", b".er", b".PH", b"-l", b".EN", b"(a"]
LONG_WORDS = [b".PHONY", b".SUFFIXES", b".SECONDEXPANSION", b".END", b".BEGIN", b".MAIN",
              b".PATH", b".INCLUDES", b".LIBS", b".NOTPARALLEL", b".c.o", b".w.c", b".sh",
              b".y.c", b".ym.m", b"-lc", b"-lm", b"lib(m)", b"x.a(y.o)", b"include", b"-include",
              b"sinclude", b"define", b"undefine", b"override", b"export", b"private", b"vpath",
              b".include", b".error", b".warning", b".info", b".for", b".if", b".undef",
              b".export-env", b".unexport", b".elif", b".endfor"]


def long_names():
    names = set()
    small = ALPHABET
    for stem in STEMS:
        for n in (1, 2) if len(stem) > 1 else (2, 3):
            for around in itertools.product(small, repeat=n):
                around = bytes(around)
                for cut in range(len(around) + 1):
                    names.add(around[:cut] + stem + around[cut:])
    for word in LONG_WORDS:
        for b in small:
            for name in (bytes([b]) + word, word + bytes([b]), bytes([b]) + word + bytes([b])):
                names.add(name)
    return sorted(names)


class Placement:
    """Where a name is put: its source(s), its -o path, what incdeps meant
    to write for it, and the files there."""

    def __init__(self, label, source=None, output=False, last_rule=True):
        self.label, self.source, self.output, self.last_rule = label, source, output, last_rule

    def args(self, name):
        if self.output:
            return [b"-o", name, b"--", b"src.c"]
        if self.last_rule:
            return [b"-o", b"out.mk", b"--", self.source(name)]
        return [b"--", self.source(name)]

    def rules(self, name):
        if self.output:
            return [(b"src.o", [b"hdr.h"]), (name, [b"src.c"])]
        src = self.source(name)
        rules = [(object_name(src), [b"hdr.h"])]
        if self.last_rule:
            rules.append((b"out.mk", [src]))
        return rules

    def files(self, name):
        return [b"src.c", b"hdr.h"] if self.output else [self.source(name), b"hdr.h"]

    def refused_path(self, name, err):
        """The name a refusal must start with."""
        return one_line(name if self.output else self.source(name))


PLACEMENTS = [
    Placement("source", lambda n: n),
    Placement("source.c", lambda n: n + b".c"),
    Placement("word", lambda n: b"a " + n + b".c"),
    Placement("output", output=True),
]


def judged_batch(label, judge, names):
    """Judges a batch of accepted names of the placement `label`, halved to
    find the names to blame: (the names found harmful, the failures)."""
    place = next(p for p in PLACEMENTS if p.label == label)

    def ask(batch):
        rules = [r for n in batch for r in place.rules(n)]
        files = [f for n in batch for f in place.files(n)]
        return judge(written_text(rules), rules, files, listed=listed_target(rules))
    harmed, messages = set(), []
    blamed = judge.blame(names, ask)
    for name, harm in blamed:
        if name == "all at once":
            continue
        harmed.add(name)
        if not known_as("accepted " + label, name):
            messages.append("%s %s is accepted, but %s" % (label, shown(name),
                                                           "; ".join(harm[:3])))
    if any(name == "all at once" for name, _ in blamed):
        # Names harmless alone, harmful in one run together.
        for part in combinations([n for n in names if n not in harmed], ask):
            if not known_together(label, part):
                messages.append("%s names %s are accepted, each harmless alone, but together %s"
                                % (label, " ".join(shown(n) for n in part),
                                   "; ".join(ask(part)[:3])))
    return harmed, messages


def written_text(rules):
    return b"".join(rule_text(t, p) + b"\n" for t, p in rules)


def usable(name):
    """Whether a name can be a file incdeps reads or writes in the test's
    folders: not a folder, no NUL, not outside (absolute, or with "..")."""
    return name and b"\0" not in name and not name.endswith(b"/") and inside(name) and \
        name not in (b".", b"..") and not re.search(rb"(^|/)\.\.?$", name)


class Suite:
    def __init__(self, top):
        self.top = top
        self.judge = Judge(os.path.join(top, "judge"))
        os.makedirs(self.judge.top)
        self.figures = []

    def scratch(self):
        path = tempfile.mkdtemp(dir=self.top)
        return path

    # --- one run per name --------------------------------------------------

    def classify(self, place, names):
        """Runs incdeps for each name in an empty folder (a name is judged
        before any file is opened): the accepted, and the refused."""
        folder = self.scratch()
        accepted, refused = [], []

        def one(name):
            return name, incdeps(place.args(name), folder)
        with InFolder(folder), concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as pool:
            for name, (status, out, err) in pool.map(one, names, chunksize=64):
                if status == 1 and b"Is a directory" not in err:
                    refused.append(name)
                    self.check_refusal(place, name, out, err)
                else:
                    accepted.append(name)
        shutil.rmtree(folder)
        # An accepted run whose source is not there leaves its output: a
        # refusal is checked to create nothing in a folder of its own, for
        # every 25th refused name.
        for name in refused[::25]:
            folder = self.scratch()
            with InFolder(folder):
                incdeps(place.args(name), folder)
                if os.listdir(folder):
                    fail("%s %s: refused, but created %s" % (place.label, shown(name), shown(
                        b" ".join(sorted(os.fsencode(n) for n in os.listdir(folder)))[:200])))
            shutil.rmtree(folder)
        return accepted, refused

    def check_refusal(self, place, name, out, err):
        lines = err.split(b"\n")
        start = place.refused_path(name, err) + b": "
        if out or len(lines) != 2 or lines[1] or not (err.startswith(start) or
                                                       err.startswith(b"src.c: ")):
            fail("%s %s: refused with %s on standard output, %s on standard error" %
                 (place.label, shown(name), shown(out[:100]), shown(err[:200])))

    # --- what incdeps wrote ------------------------------------------------

    def written_by_incdeps(self, place, names):
        """For accepted names: runs incdeps where the files are (a run for
        many sources where the placement allows, else one per name), and
        checks it wrote what it meant to; the names whose files could be
        made."""
        kept = []
        for batch in batches(names, place):
            folder = self.scratch()
            with InFolder(folder):
                made = set(make_files_there(folder, [f for n in batch for f in place.files(n)]))
                batch = [n for n in batch if set(place.files(n)) <= made]
                if place.output:
                    for name in batch:
                        parent = os.path.dirname(os.path.join(os.fsencode(folder), name))
                        try:
                            os.makedirs(parent, exist_ok=True)
                        except OSError:
                            continue
                        if self.wrote(place, [name], folder):
                            kept.append(name)
                elif self.wrote(place, batch, folder, quiet=True):
                    kept += batch
                else:
                    kept += [n for n in batch if self.wrote(place, [n], folder)]
            shutil.rmtree(folder)
        return kept

    def wrote(self, place, names, folder, quiet=False):
        if place.output:
            args, path = place.args(names[0]), names[0]
        else:
            args = place.args(names[0])[:-1] + [place.source(n) for n in names]
            path = b"out.mk" if place.last_rule else None
        status, out, err = incdeps(args, folder)
        text = out
        if path is not None:
            text = open(path, "rb").read() if os.path.isfile(path) else b""
            if os.path.isfile(path):
                os.remove(path)
        rules = [r for n in names for r in place.rules(n) if r[0] != b"out.mk"]
        if place.last_rule and not place.output:
            rules.append((b"out.mk", [place.source(n) for n in names]))
        want = written_text(rules)
        body = text.split(b"\n\n", 1)[1] if b"\n\n" in text else b""
        if status == 0 and body + b"\n" == want:
            return True
        if not quiet:
            fail("%s %s: incdeps wrote %s (status %d, %s), not %s" %
                 (place.label, shown(names[0]), shown(body[:200]), status, shown(err[:100]),
                  shown(want[:200])))
        return False

    # --- judging ----------------------------------------------------------

    def judge_accepted(self, place, names):
        """Every accepted name: no harm, judged in batches, halved; but for
        the names the known list holds as accepted, which must still be
        judged harmful (the list stays exact)."""
        harmful, harmed = 0, set()
        listed = known().get("accepted " + place.label, set())
        for found, messages in side_by_side(self.judge, functools.partial(
                judged_batch, place.label), batches(names, place)):
            harmed |= found
            harmful += len(messages)
            for message in messages:
                fail(message)
        for name in sorted(listed & set(names) - harmed):
            fail("%s %s is in make_short_names_known.txt as accepted, but the judge finds no "
                 "harm in it now" % (place.label, shown(name)))
        return harmful

    def witness(self, place, names):
        """The refused names the judge finds harm in: {name: harm}."""
        return witnesses(self.judge, [(n, place.rules(n), place.files(n)) for n in names])

    def run_placement(self, place, names):
        start = time.monotonic()
        names = [n for n in names if place.output or usable(place.source(n))]
        if place.output:
            names = [n for n in names if usable(n) and n not in (b"src.c", b"hdr.h", b"-")]
        accepted, refused = self.classify(place, names)
        accepted = self.written_by_incdeps(place, accepted)
        harmful = self.judge_accepted(place, accepted)
        if ACCEPTED_ONLY:
            return self.figure(place.label, names, accepted, refused, None, None, harmful, start)
        witnessed = self.witness(place, refused)
        in_vain = known_in_vain(place.label, names, refused, witnessed)
        for name in in_vain:
            fail("%s %s is refused in vain: no make finds harm in %s" % (
                place.label, shown(name), shown(written_text(place.rules(name))[:200])))
        self.figure(place.label, names, accepted, refused, len(witnessed),
                    len(refused) - len(witnessed) - len(in_vain), harmful + len(in_vain), start)

    def figure(self, label, names, accepted, refused, witnessed, listed, failed, start):
        """Prints and keeps a placement's figures: of the refused names,
        `witnessed` have a witness and `listed` none but their reason in the
        known list (None: the witnesses were not looked for)."""
        row = (label, len(names), len(accepted), len(refused),
               "not looked for" if witnessed is None else witnessed,
               "-" if listed is None else listed, failed, time.monotonic() - start)
        self.figures.append(row)
        print("%s: %d tried, %d accepted, %d refused, %s refused with a witness, %s listed "
              "without one (%.0f s)" % (row[:6] + row[7:]), flush=True)


KNOWN = os.path.join(os.path.dirname(os.path.realpath(__file__)), "make_short_names_known.txt")


@functools.lru_cache(maxsize=None)
def known():
    """{placement: names} of make_short_names_known.txt."""
    found = {}
    for line in open(KNOWN):
        if line.strip() and not line.startswith("#"):
            label, name = line.rstrip("\n").split("\t")
            found.setdefault(label, set()).add(ast.literal_eval(name))
    return found


def known_as(label, name):
    """Whether the known list holds `name` for `label`, by name or by a
    pattern under "LABEL matching"."""
    return name in known().get(label, set()) or any(
        re.search(pattern, name) for pattern in known().get(label + " matching", ()))


def made_one_from_the_other(part):
    """Two include names of which GNU make's built-in rules make one from
    the other, both being prerequisites of the rule: "%: %.o" links X from
    X.o, "%: %.c" compiles X.c into X, and GNU make drops a leading "./"
    ("./-" with "-.o"). The compiler's own dependency output writes the
    same rule."""
    if len(part) != 2:
        return False
    a, b = (re.sub(rb"^(\./+)+", b"", n) for n in part)
    return any(y == x + suffix for x, y in ((a, b), (b, a)) for suffix in (b".o", b".c"))


def bsd_word_made_from_the_other(part):
    """Two source stems X and Y (the sources X.c and Y.c) where BSD make,
    which splits a prerequisite at every blank, an escaped one too, reads a
    word W in the last rule's Y.c that its built-in rule ".c:" makes from
    W.c, and W.c is X.c, slashes collapsed ("./\\<VT>.c" gives "./\\",
    made from ".//\\.c")."""
    if len(part) != 2:
        return False

    def collapsed(name):
        return re.sub(rb"/+", b"/", name)

    for x, y in (part, part[::-1]):
        words = re.split(rb"[ \t\n\x0b\x0c\r]+", y + b".c")
        if len(words) > 1 and collapsed(x) in {collapsed(w) for w in words if w}:
            return True
    return False


def decoy_makes_a_word_of_the_other(part):
    """Two source stems X and Y where the judge's decoy for a brace or glob
    in X's target (X.o read as a pattern: "{}}.o" gives "}.o") is the file
    GNU make's built-in rule "%: %.o" links a word W of Y's target from
    ("} ).o" is the words "}" and ").o"): with the rules, W has the
    header as a prerequisite, and the link command names it. A name with a
    blank is other names to make, as the manual says; the judge has the
    file that makes one of them only as the other name's decoy."""
    if len(part) != 2:
        return False
    for x, y in (part, part[::-1]):
        made = {d for w in re.split(rb"[ \t\v\f]+", x + b".o") for d in decoys(w)}
        words = [w for w in re.split(rb"[ \t\v\f]+", y + b".o") if w]
        if len(words) > 1 and any(w + b".o" in made for w in words):
            return True
    return False


def known_together(label, part):
    """Whether the known list holds the names `part`, harmless alone, as
    harmful together: by name, or as of a family: for include names
    made_one_from_the_other, for sources bsd_word_made_from_the_other and
    decoy_makes_a_word_of_the_other."""
    return (tuple(part) in known().get("together " + label, set())
            or (label == "include" and made_one_from_the_other(part))
            or (label == "source.c" and (bsd_word_made_from_the_other(part)
                                         or decoy_makes_a_word_of_the_other(part))))


def known_in_vain(label, names, refused, witnessed):
    """The names refused without a witness that the known list does not
    hold; a listed name that was tried and is now accepted or witnessed
    fails too, so that the list stays exact."""
    # A name listed by name must still be refused in vain; a pattern only
    # gives the reason for those it matches that are.
    refused_set = set(refused)
    for name in sorted(known().get(label, set()) & set(names)):
        if name not in refused_set or name in witnessed:
            fail("%s %s is in make_short_names_known.txt, but is now %s" % (
                label, shown(name), "accepted" if name not in refused_set else "witnessed"))
    return [n for n in refused if n not in witnessed and not known_as(label, n)]


def smallest_harmful(items, harmful):
    """A smallest part of `items` that `harmful` still finds harm in, by
    dropping ever smaller parts (delta debugging)."""
    parts = 2
    while len(items) > 1:
        size = max(1, len(items) // parts)
        chunks = [items[i:i + size] for i in range(0, len(items), size)]
        for i in range(len(chunks)):
            rest = [x for j, c in enumerate(chunks) if j != i for x in c]
            if rest and harmful(rest):
                items, parts = rest, max(parts - 1, 2)
                break
        else:
            if parts >= len(items):
                break
            parts = min(len(items), parts * 2)
    return items


def combinations(items, harmful):
    """The sets of items harmful together, each found as a smallest such
    part, then left out by its last item before the next is looked for."""
    found = []
    while items and harmful(items):
        part = smallest_harmful(items, harmful)
        found.append(part)
        items = [i for i in items if i != part[-1]]
    return found


def listed_target(rules):
    """The last rule's target, whose prerequisites make must read whole."""
    return b"out.mk" if any(t == b"out.mk" for t, _ in rules) else None


def witnesses(judge, items, exact=False):
    """{key: harm} for the items (key, rules, files) the judge finds harm
    in, each judged alone: harm found in a batch may come from another
    name's rules, and a witness must stand for its name alone."""
    harms = side_by_side(judge, functools.partial(witness_of, exact), items, chunksize=32)
    return {key: harm for (key, _, _), harm in zip(items, harms) if harm}


def witness_of(exact, judge, item):
    _, rules, files = item
    return judge(written_text(rules), rules, files, exact, listed=listed_target(rules),
                 first=True)


WORKER = {}


def side_by_side(judge, work, items, chunksize=1):
    """[work(judge, item) for item in items], the items shared among as
    many processes as there are cores, each with a judge of its own; their
    make runs are counted in `judge`."""
    fork = multiprocessing.get_context("fork")
    results = []
    with concurrent.futures.ProcessPoolExecutor(
            os.cpu_count() or 1, mp_context=fork, initializer=start_worker,
            initargs=(judge.top,)) as pool:
        for result, runs in pool.map(functools.partial(in_worker, work), items,
                                     chunksize=chunksize):
            results.append(result)
            judge.runs += runs
    return results


def start_worker(top):
    WORKER["judge"] = Judge("%s-%d" % (top, os.getpid()))


def in_worker(work, item):
    judge = WORKER["judge"]
    runs = judge.runs
    return work(judge, item), judge.runs - runs


def stem(name):
    """A name without what follows the last "." of its last part."""
    return name[:name.rindex(b".")] if b"." in name.rsplit(b"/", 1)[-1] else name


def batches(names, place, size=BATCH, key=lambda name: name):
    """Batches of names whose files can stand together in one folder, and
    that are judged apart from the names of the same stem: GNU make's
    built-in rules join "a" and "a.o" ("%: %.o"), "a.c" and "a.o", two
    names that are each harmless alone."""
    out, current, taken, stems, names_there = [], [], set(), set(), set()
    for item in names:
        name = key(item)
        files = place.files(name)
        paths = {f for f in files if f not in (b"src.c", b"hdr.h")}
        # The words of its targets, which make may also make by a rule.
        words = {w for t, _ in place.rules(name) for w in re.split(rb"[ \t\v\f]+", t)
                 if w and w not in (b"out.mk", b"src.o")}
        clash = any(conflicts(p, taken) for p in paths) or any(
            stem(w) in names_there | stems or w in stems for w in paths | words)
        if clash or len(current) >= size:
            if current:
                out.append(current)
            current, taken, stems, names_there = [], set(), set(), set()
        current.append(item)
        taken |= paths
        names_there |= paths | words
        stems |= {stem(w) for w in paths | words}
    if current:
        out.append(current)
    return out


def conflicts(path, taken):
    """Whether a file `path` and the files `taken` cannot all be there: one
    is a folder of the other."""
    parts = path.split(b"/")
    for i in range(1, len(parts)):
        if b"/".join(parts[:i]) in taken:
            return True
    return any(t.startswith(path + b"/") for t in taken) or path in taken


def make_files_there(folder, names):
    from make_database import make_files
    return make_files(folder, names, b'#include "hdr.h"\n')


def include_placement(suite, names):
    """Include names: one source includes them all; incdeps lists those it
    reads back, in order, and leaves the others out."""
    start = time.monotonic()
    label = "include"
    names = [n for n in names if b"\n" not in n and b'"' not in n and b"\r" not in n]
    folder = suite.scratch()
    with InFolder(folder):
        open("src.c", "wb").write(b"".join(b'#include "' + n + b'"\n' for n in names))
        status, out, err = incdeps([b"src.c"], folder)
    shutil.rmtree(folder)
    if status != 0:
        return fail("include names: status %d, %s" % (status, shown(err[:200])))
    line = out.split(b"\n\n")[1].rstrip(b"\n") if b"\n\n" in out else b""
    listed = line[len(b"src.o:"):].split(b" ")[1:] if line.startswith(b"src.o:") else []
    listed = [n.replace(b"$$", b"$") for n in listed]
    order = {n: i for i, n in enumerate(names)}
    if any(n not in order for n in listed) or [order[n] for n in listed] != sorted(
            order[n] for n in listed):
        fail("include names: incdeps listed names that are not the include names, or out "
             "of order: %s" % shown(b" ".join(n for n in listed if n not in order)[:200]))
    listed = [n for n in listed if n in order]
    left = [n for n in names if n not in set(listed)]

    def ask(batch):
        return suite.judge(written_text([(b"src.o", batch)]), [(b"src.o", batch)], [b"src.c"],
                           exact=True)
    harmful = 0
    for batch in [listed[i:i + BATCH] for i in range(0, len(listed), BATCH)]:
        blamed = suite.judge.blame([[n] for n in batch], lambda b: ask(
            [n for group in b for n in group]))
        for name, harm in blamed:
            if name != "all at once":
                harmful += 1
                fail("include name %s is listed, but %s" % (shown(name[0]), "; ".join(harm[:3])))
        if any(name == "all at once" for name, _ in blamed):
            alone = {name[0] for name, _ in blamed if name != "all at once"}
            for names_together in combinations([n for n in batch if n not in alone], ask):
                if not known_together("include", names_together):
                    harmful += 1
                    fail("include names %s are listed, each harmless alone, but together %s" % (
                        " ".join(shown(n) for n in names_together),
                        "; ".join(ask(names_together)[:3])))
    # A name left out: its witness is the rule tN.o: NAME, with the files
    # there that a glob in it would match.
    items = [(n, [(b"t%d.o" % i, [n])], [b"src.c"] + sorted(decoys(n)))
             for i, n in enumerate(left)]
    if ACCEPTED_ONLY:
        return suite.figure(label, names, listed, left, None, None, harmful, start)
    witnessed = witnesses(suite.judge, items, exact=True)
    in_vain = known_in_vain(label, names, left, witnessed)
    for n in in_vain:
        fail("include name %s is left out in vain: every make reads it back" % shown(n))
    suite.figure(label, names, listed, left, len(witnessed),
                 len(left) - len(witnessed) - len(in_vain), harmful + len(in_vain), start)


def main():
    if not GNU_MAKE or not BSD_MAKE:
        print("GNU make and bmake are needed")
        return 77
    longest = int(os.environ.get("INCDEPS_NAME_BYTES", "3"))
    whole = longest > 2 or os.environ.get("INCDEPS_LONG_NAMES")
    # seconds on an idle machine, scaled by the load: the suite's 2 bytes
    # take minutes, the whole pass hours
    watchdog(1800 if not whole else 12 * 3600)
    INCDEPS.append(os.path.realpath(sys.argv[1]))
    names = short_names(tuple(range(1, longest + 1)))
    if os.environ.get("INCDEPS_LONG_NAMES"):
        names += [n for n in long_names() if len(n) > 3]
    if os.environ.get("INCDEPS_NAMES"):
        with open(os.environ["INCDEPS_NAMES"]) as f:
            names = [ast.literal_eval(line) for line in f if line.strip()]
    only = os.environ.get("INCDEPS_PLACEMENTS", "")
    top = tempfile.mkdtemp(prefix="incdeps-short-names-", dir=os.environ.get("TMPDIR"))
    started = time.monotonic()
    print("load average %.2f at the start; %d names" % (load_average(), len(names)), flush=True)
    try:
        suite = Suite(top)
        if not only or "include" in only.split(","):
            include_placement(suite, names)
        for place in PLACEMENTS:
            if not only or place.label in only.split(","):
                suite.run_placement(place, names)
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("| placement | tried | accepted | refused | refused with a witness "
          "| refused, listed without one | failures | s |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for row in suite.figures:
        print("| %s | %d | %d | %d | %s | %s | %d | %.0f |" % row)
    print("%d make runs, %.0f s" % (suite.judge.runs, time.monotonic() - started))
    if failures:
        print("%d failures" % len(failures))
        return 1
    if ACCEPTED_ONLY:
        print("every accepted name is harmless (the refusals' witnesses were not looked for)")
        return 0
    print("every accepted name is harmless, every refused one has a witness or its reason in "
          "make_short_names_known.txt")
    return 0


if __name__ == "__main__":
    sys.exit(main())
