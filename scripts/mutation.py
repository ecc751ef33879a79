#!/usr/bin/env python3
"""Mutation pass: applies each mutant of scripts/mutants.txt alone, rebuilds,
runs the native suite, and prints whether a test failed (killed) or none did
(survived), then the totals.

    python3 scripts/mutation.py [--full] [--windows] [--jobs N] [--check] [--match TEXT] [FILE...]

The work happens in a copy of the checkout (build-mutation/tree, refreshed
from the working tree at each start, uncommitted changes included) with its
own build directory, so the checkout itself is never changed, whatever ends the
script; in the copy, each mutated file gets its own text back before the next
mutant.

A mutant is first run against the quick part of the suite (everything but
the make clients, make_reads_back, make_words and the slow rows: ctest waits
for the tests it has started before it stops at a failure); one that
survives it is run again against the whole native suite before it counts as
surviving.
--full runs every mutant against the whole suite. A test may run 120 s, an
incdeps process 20 s. FILE... keeps the mutants of those files (src/run.cpp
...), --match TEXT those whose pattern holds TEXT (given again, any of
them). --check only checks that each pattern occurs once in the checkout,
without building anything. The unmutated checkout must build and pass the
whole suite first.

The mutants of the files that only the Windows build compiles
(src/main_win32.cpp, src/os_win32.cpp) are left out of a native pass, which
cannot see them. --windows runs those instead, against the Windows suite
under Wine: in a copy of its own (build-mutation-windows/tree), so that it
may run beside a native pass, the unmutated copy must pass the whole of
scripts/test.d/40-windows.sh first, which builds incdeps.exe and the tests
that run it there; then each mutant rebuilds incdeps.exe and runs the tests
labelled windows.

The list's format: "== FILE" starts a file's mutants; each mutant is one line
"PATTERN ==> REPLACEMENT", where PATTERN is text that must occur exactly once
in the file (blanks at both ends are not part of it) and REPLACEMENT takes
its place (it may be empty). An indented "equivalent: WHY" line after a
mutant says why no test can kill it; "#" starts a comment line. A pattern
that no longer occurs once, or a mutant that no longer builds, is reported
as stale: the list needs a look after a change to the code.

Exit status: 0 when every mutant was killed or survived as stated
equivalent, 1 otherwise.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIST = os.path.join(ROOT, 'scripts', 'mutants.txt')
WORK = os.path.join(ROOT, 'build-mutation')
TREE = os.path.join(WORK, 'tree')
BUILD = os.path.join(TREE, 'build')
# The files that only the Windows build compiles: their mutants are run by
# the Windows suite alone (--windows).
WINDOWS_FILES = ('src/main_win32.cpp', 'src/os_win32.cpp')
SLOW_TESTS = ('^(make_client|cmake_client|cmake_ninja_client|bsd_make_client|make_reads_back'
              '|make_words)$|^Slow/')


class Mutant:
    def __init__(self, path, pattern, replacement, line):
        self.path, self.pattern, self.replacement = path, pattern, replacement
        self.list_line = line  # where it stands in the list
        self.equivalent = None  # why no test can kill it, if the list says so

    def __str__(self):
        return f'{self.pattern} ==> {self.replacement}'


def read_list(path):
    mutants, current = [], None
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text or text.startswith('#'):
                continue
            if text.startswith('== '):
                current = text[3:].strip()
            elif text.startswith('equivalent:') and line[0].isspace() and mutants:
                mutants[-1].equivalent = text[len('equivalent:'):].strip()
            elif ' ==>' in text and current:
                pattern, replacement = text.split(' ==>', 1)
                mutants.append(Mutant(current, pattern.strip(), replacement.strip(), number))
            else:
                sys.exit(f'{path}:{number}: not a mutant, a file or a reason: {text}')
    return mutants


def run(command, log, timeout=None, env=None):
    """Runs `command` in TREE, its output appended to `log`. Returns its status,
    or None when it ran out of time."""
    with open(log, 'a') as out:
        out.write(f'$ {" ".join(command)}\n')
        out.flush()
        try:
            return subprocess.run(command, cwd=TREE, stdout=out, stderr=subprocess.STDOUT,
                                  timeout=timeout, env=env).returncode
        except subprocess.TimeoutExpired:
            return None


def copy_tree():
    """Makes the copy hold the checkout's files as they are in the working
    tree. A file whose bytes did not change keeps its time, so that the
    copy's build directories (build*/, the Wine prefix among them) are built on,
    not rebuilt."""
    listed = subprocess.run(['git', 'ls-files', '-z', '--cached', '--others', '--exclude-standard'],
                            cwd=ROOT, check=True, capture_output=True).stdout.decode().split('\0')
    names = {name for name in listed if name and os.path.lexists(os.path.join(ROOT, name))}
    for directory, subfolders, files in os.walk(TREE, topdown=True):
        if directory == TREE:
            subfolders[:] = [name for name in subfolders if not name.startswith('build')]
        for name in files:
            path = os.path.join(directory, name)
            if os.path.relpath(path, TREE) not in names:
                os.remove(path)
    for name in names:
        source, target = os.path.join(ROOT, name), os.path.join(TREE, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.islink(source) or os.path.islink(target):
            if os.path.lexists(target):
                os.remove(target)
            shutil.copy2(source, target, follow_symlinks=False)
            continue
        with open(source, 'rb') as f:
            data = f.read()
        if os.path.exists(target):
            with open(target, 'rb') as f:
                if f.read() == data:
                    continue
        with open(target, 'wb') as f:
            f.write(data)
        shutil.copymode(source, target)


def failed_tests(log_text):
    """The names ctest lists as failed in the last run of `log_text`."""
    tail = log_text[log_text.rfind('The following tests FAILED:'):]
    return re.findall(r'^\s+\d+ - (\S+)', tail, re.M) if 'FAILED:' in tail else []


def suite(jobs, full, log, env, windows=False):
    """Runs the suite in the copy, or the Windows suite. Returns (status,
    tests that failed)."""
    command = ['ctest', '--timeout', '120', '-j', str(jobs), '--stop-on-failure',
               '--output-on-failure']
    if windows:
        command += ['--test-dir', os.path.join(TREE, 'build-win-test'), '-L', 'windows']
    else:
        command += ['--test-dir', BUILD]
        if not full:
            command += ['-E', SLOW_TESTS]
    start = os.path.getsize(log) if os.path.exists(log) else 0
    status = run(command, log, timeout=1800, env=env)
    with open(log, errors='replace') as f:
        f.seek(start)
        text = f.read()
    return status, failed_tests(text)


def apply(mutant):
    """Puts `mutant` in the copy. Returns the original text and the line of
    the mutation, or (None, why) when the pattern does not occur once."""
    path = os.path.join(TREE, mutant.path)
    if not os.path.exists(path):
        return None, 'no such file'
    with open(path, encoding='utf-8') as f:
        text = f.read()
    count = text.count(mutant.pattern)
    if count != 1:
        return None, f'pattern found {count} times'
    at = text.index(mutant.pattern)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text[:at] + mutant.replacement + text[at + len(mutant.pattern):])
    return text, text.count('\n', 0, at) + 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('--full', action='store_true', help='every mutant against the whole suite')
    parser.add_argument('--windows', action='store_true',
                        help='the mutants of the Windows files, against the Windows suite under Wine')
    parser.add_argument('--jobs', type=int, default=os.cpu_count() or 2)
    parser.add_argument('--check', action='store_true',
                        help='only check that each pattern occurs once in the checkout')
    parser.add_argument('--match', metavar='TEXT', action='append',
                        help='keep the mutants whose pattern holds TEXT (repeatable: any of them)')
    parser.add_argument('files', nargs='*', help='keep the mutants of these files')
    args = parser.parse_args()
    global WORK, TREE, BUILD

    mutants = [m for m in read_list(LIST) if (not args.files or m.path in args.files) and
               (args.match is None or any(text in m.pattern for text in args.match))]
    if not args.check:
        left_out = sum((m.path in WINDOWS_FILES) != args.windows for m in mutants)
        mutants = [m for m in mutants if (m.path in WINDOWS_FILES) == args.windows]
        if left_out and not args.windows:
            print(f'{left_out} mutants of {" and ".join(WINDOWS_FILES)} left for --windows')
    if not mutants:
        sys.exit('no mutants for ' + (' '.join(args.files) or 'this pass'))
    if args.check:
        stale = 0
        for mutant in mutants:
            path = os.path.join(ROOT, mutant.path)
            count = open(path, encoding='utf-8').read().count(mutant.pattern) if os.path.exists(
                path) else 0
            if count != 1:
                stale += 1
                print(f'stale      {mutant.path} (list line {mutant.list_line}): {mutant}\n'
                      f'{"":10} pattern found {count} times')
        print(f'{len(mutants)} mutants, {stale} stale')
        return 1 if stale else 0
    if args.windows:
        WORK = os.path.join(ROOT, 'build-mutation-windows')
        TREE = os.path.join(WORK, 'tree')
        BUILD = os.path.join(TREE, 'build-win')
    os.makedirs(WORK, exist_ok=True)
    log = os.path.join(WORK, 'mutation.log')
    open(log, 'w').close()
    env = dict(os.environ, INCDEPS_PROCESS_SECONDS='20', TMPDIR=os.path.join(WORK, 'tmp'))
    if args.windows:  # Wine's prefix and its server's directory, as 40-windows.sh has them
        env.update(WINEPREFIX=os.path.join(BUILD, 'wineprefix'), WINEDEBUG='-all',
                   TMPDIR=os.path.join(BUILD, 'tmp'))
    os.makedirs(env['TMPDIR'], exist_ok=True)
    copy_tree()
    build = ['cmake', '--build', BUILD, '-j', str(args.jobs)]
    if args.windows:
        if run(['bash', 'scripts/test.d/40-windows.sh'], log, env=env) != 0:
            sys.exit(f'the unmutated tree fails the Windows suite: see {log}')
        # Wine's server stays up for the whole pass: one that leaves as a
        # test's next program starts fails that program ("wine client error:0:
        # recvmsg: Connection reset by peer"), a kill no mutant made.
        run(['wineserver', '--persistent'], log, env=env)
    else:
        configure = ['cmake', '-S', TREE, '-B', BUILD, '-DINCDEPS_TESTS=ON']
        if run(configure, log) != 0 or run(build, log) != 0:
            sys.exit(f'the unmutated tree does not build: see {log}')
        status, failed = suite(args.jobs, True, log, env)
        if status != 0:
            sys.exit(f'the unmutated tree fails {" ".join(failed) or "its suite"}: see {log}')

    counts = dict.fromkeys(('killed', 'survived', 'equivalent', 'stale'), 0)
    for mutant in mutants:
        start = time.monotonic()
        original, line = apply(mutant)
        where = f'{mutant.path}:{line}' if original is not None else mutant.path
        detail = ''
        if original is None:
            verdict, detail = 'stale', line
        else:
            try:
                with open(log, 'a') as out:
                    out.write(f'\n=== {where}: {mutant}\n')
                if run(build, log) != 0:
                    verdict, detail = 'stale', 'does not build'
                else:
                    full = args.full or args.windows  # the Windows suite is quick
                    status, failed = suite(args.jobs, full, log, env, args.windows)
                    if status == 0 and not full:
                        status, failed = suite(args.jobs, True, log, env)
                    if status != 0:
                        verdict = 'killed'
                        detail = 'by ' + (', '.join(failed[:3]) if failed else
                                          'a test that ran out of time')
                        if mutant.equivalent is not None:
                            detail += ' (the list calls it equivalent)'
                    elif mutant.equivalent is not None:
                        verdict, detail = 'equivalent', mutant.equivalent
                    else:
                        verdict = 'survived'
            finally:
                with open(os.path.join(TREE, mutant.path), 'w', encoding='utf-8') as f:
                    f.write(original)
        counts[verdict] += 1
        print(f'{verdict:10} {where:26} {mutant}  [{time.monotonic() - start:.0f} s]', flush=True)
        if detail:
            print(f'{"":10} {detail}', flush=True)
    run(build, log)  # the copy as it was, for the next start
    if args.windows:
        run(['wineserver', '--kill'], log, env=env)  # the server of the copy's Wine prefix

    total = sum(counts.values())
    print(f'{total} mutants: ' + ', '.join(f'{n} {verdict}' for verdict, n in counts.items()))
    print(f'(build and test output in {log})')
    return 0 if counts['survived'] == 0 and counts['stale'] == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
