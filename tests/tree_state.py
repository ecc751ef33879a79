"""The state of a project's directory, for the make client tests: what a build
changed, judged on every file, whatever bytes its name holds.

  tree_state.py snapshot OUT
      keeps in OUT each file and symbolic link under the current directory
      (CMake's build directory, cmake-build, aside) with its size,
      modification time and content, and each directory
  tree_state.py check BEFORE ALLOWED [WANTED [--remove]]
      prints each file or directory removed, changed or added since the
      snapshot BEFORE that ALLOWED does not list (a directory that holds a
      name of ALLOWED is listed), and each file of WANTED that is not there;
      status 1 if any. With --remove, then removes what ALLOWED lists that
      BEFORE does not hold, directories once empty. ALLOWED and WANTED hold
      names, each ended by a NUL.
"""
import hashlib
import os
import pickle
import sys


def snapshot():
    state = {}
    for top, dirs, files in os.walk(b"."):
        if top == b".":
            dirs[:] = [d for d in dirs if d != b"cmake-build"]
        for name in dirs:
            path = os.path.join(top, name)
            if not os.path.islink(path):
                state[os.path.relpath(path)] = "directory"
        for name in files + [d for d in dirs if os.path.islink(os.path.join(top, d))]:
            path = os.path.join(top, name)
            info = os.lstat(path)
            content = os.readlink(path) if os.path.islink(path) else open(path, "rb").read()
            state[os.path.relpath(path)] = (info.st_size, info.st_mtime_ns, hashlib.sha256(content).digest())
    return state


def names(path):
    return set(open(path, "rb").read().split(b"\0")[:-1])


def parents(path):
    while True:
        path = os.path.dirname(path)
        if not path:
            return
        yield path


def shown(paths):
    return " ".join(repr(p)[1:] for p in sorted(paths))


def check(before_file, allowed_file, wanted_file=None, remove=None):
    before, after = pickle.load(open(before_file, "rb")), snapshot()
    allowed = names(allowed_file)
    holding = {d for n in allowed for d in parents(n)}

    def allowed_change(name):
        directory = before.get(name, "directory") == after.get(name, "directory") == "directory"
        return name in allowed or (directory and name in holding)

    changed = {n for n in set(before) | set(after) if before.get(n) != after.get(n) and not allowed_change(n)}
    missing = {n for n in names(wanted_file) if not os.path.isfile(n)} if wanted_file else set()
    if changed:
        print("changed", shown(changed))
    if missing:
        print("did not write", shown(missing))
    if remove:
        for name in allowed - set(before):
            if os.path.lexists(name) and not os.path.isdir(name):
                os.remove(name)
        for name in sorted(set(after) - set(before), key=len, reverse=True):
            if after[name] == "directory" and (name in allowed or name in holding):
                try:
                    os.rmdir(name)
                except OSError:
                    pass
    return 1 if changed or missing else 0


def main(mode, *args):
    if mode == "snapshot":
        with open(args[0], "wb") as out:
            pickle.dump(snapshot(), out)
        return 0
    if mode == "check":
        return check(*args)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
