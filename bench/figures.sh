#!/usr/bin/env bash
# Prints every figure of bench/README.md from the commit checked out, and puts
# each in place: runs the benchmark scripts, keeps their output in
# build-bench/figures/, and replaces each block between
# "<!-- figures: NAME -->" and "<!-- end -->" in bench/README.md (and in
# README.md, NEWS.md or doc/*.md, where one stands) with the block of that
# name the scripts printed. Run it before a release, on an idle machine (about 20
# minutes; the wall times scatter on a busy one), and commit the result.
#   bash bench/figures.sh [DIR]    (DIR: the corpus directory, as for bench/corpus.sh)
#   ONLY="instructions memory" bash bench/figures.sh [DIR]   (those scripts alone)
# The scripts: instructions (instructions.sh, against 1.1.0 and 1.2.0 built
# from history), bounds (instructions.sh --bounds, which also rewrites
# bench/instruction_bounds.txt for the test suite's check), memory, scanner,
# startup, per-source, compare, cold (as root only), projects (Lua, Redis and
# git against -MM), refusals (paths of real trees); and, only when ONLY names
# it, short-names (bench/short_names.sh: the names of up to 3 bytes, hours).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-/tmp/incdeps-corpus}
out=$here/build-bench/figures
mkdir -p "$out"
cd "$here"
old=b9bc916 old_name="1.1.0 (b9bc916)"

run() {
    local name=$1
    shift
    case " ${ONLY:-$name} " in *" $name "*) ;; *) return 0 ;; esac
    echo "== $name: $*"
    "$@" | tee "$out/$name.txt"
}
run instructions env OLD="$old 81a0f67" bash bench/instructions.sh "$dir"
run bounds bash bench/instructions.sh --bounds build-bench/corpus-sample
run memory env OLD_NAME="$old_name" bash bench/memory.sh "" "$(bash bench/old.sh "$old")"
run scanner bash bench/scanner.sh
run startup env OLD_NAME="$old_name" bash bench/startup.sh "$dir" "$(bash bench/old.sh "$old")"
run per-source bash bench/per_source.sh
run compare env OLD="$old" bash bench/compare.sh "$dir"
# The page cache can be emptied by root alone.
if [ "$(id -u)" -eq 0 ]; then
    run cold bash bench/cold.sh "$dir"
else
    echo "== cold: skipped, it needs root (sudo bash bench/cold.sh)"
fi
run projects bash bench/projects.sh
run refusals bash bench/refusals.sh
# Hours: only when named (ONLY=short-names; its variables pass through).
case " ${ONLY:-} " in *" short-names "*) run short-names bash bench/short_names.sh ;; esac

echo "== putting the blocks in place"
python3 - "$out" bench/README.md README.md NEWS.md doc/*.md <<'PY'
import glob, re, sys
block = re.compile(r"<!-- figures: ([\w-]+) -->\n.*?<!-- end -->\n", re.S)
printed = {}
# A run of scripts/test.sh leaves its own block (test-run) among its logs.
for path in sorted(glob.glob(sys.argv[1] + "/*.txt")) + glob.glob("build/test-logs/figures.txt"):
    for m in block.finditer(open(path, encoding="utf-8").read()):
        printed[m.group(1)] = m.group(0)
used = set()
for path in sys.argv[2:]:
    text = open(path, encoding="utf-8").read()
    def replace(m):
        name = m.group(1)
        if name not in printed:
            print(f"{path}: block {name} not printed by this run: left as it was")
            return m.group(0)
        used.add(name)
        return printed[name]
    new = block.sub(replace, text)
    if new != text:
        open(path, "w", encoding="utf-8").write(new)
        print(f"{path}: updated")
for name in sorted(set(printed) - used):
    print(f"block {name} printed but found in no document")
PY
