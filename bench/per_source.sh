#!/usr/bin/env bash
# What the manual's GNU make recipe (a dependency file per source, one incdeps
# run each) costs against one run over all sources, and makedepend beside
# them, on generated projects of 1, 100 and 1,000 sources.
#   bash bench/per_source.sh [INCDEPS]   (builds incdeps in build-bench/ if none is given)
#   SIZES="1 100" bash bench/per_source.sh ...   (other project sizes)
#
# Each source includes <stdio.h>, <string.h> and two of the project's own
# headers. Timed with hyperfine, warm page cache:
# - one run: `incdeps -o deps.mk` over all sources;
# - a run per source, in a shell loop, and the same loop starting /bin/true:
#   the bare cost of the processes;
# - the recipe from nothing: GNU make reading the example's recipe with every
#   dependency file missing, for a goal that needs nothing else (-j1 and -j2);
# - the recipe after one source changed: one run, and make reading every file;
#   against it, one file for all sources (deps.mk, remade by one run over all
#   of them whenever one changes);
# - makedepend -Y (quoted includes only, as incdeps; it follows them).
# Prints the block per-source of bench/README.md (bench/lib.sh): means in ms.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ hyperfine xutils-dev python3
if [ $# -ge 1 ]; then
    incdeps=$(realpath "$1")
else
    install_packages libbenchmark-dev
    cmake -S "$here" --preset bench >/dev/null
    cmake --build "$here/build-bench" -j2 --target incdeps >/dev/null
    incdeps=$here/build-bench/incdeps
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-per-source-XXXXXX")
trap 'rm -rf "$work"' EXIT

measured=$(measured_line)

# project N: N sources in $work/N, with the example's recipe as its Makefile.
project() {
    local n=$1 dir=$work/$1 i
    mkdir -p "$dir"
    for ((i = 0; i < n; ++i)); do
        printf '#include <stdio.h>\n#include <string.h>\n#include "h%d.h"\n#include "common.h"\n\nint f%d(void) { return %d; }\n' \
            $((i % 50)) "$i" "$i" >"$dir/s$i.c"
    done
    for ((i = 0; i < 50; ++i)); do echo "int h$i;" >"$dir/h$i.h"; done
    echo '#define COMMON 1' >"$dir/common.h"
    { echo "INCDEPS = $incdeps"; echo 'SRCS = $(wildcard *.c)'; echo 'nothing:'
        sed -n '/^OBJS = /,/^endif$/p' "$here/examples/hello/Makefile"; } >"$dir/Makefile"
    grep -q '^include \$(DEPS)$' "$dir/Makefile"
    printf '%s\n' "INCDEPS = $incdeps" 'SRCS = $(wildcard *.c)' 'nothing:' 'deps.mk: $(SRCS)' \
        '	$(INCDEPS) $(SRCS) >$@' 'include deps.mk' >"$dir/one-file.mk"
}

for n in ${SIZES:-1 100 1000}; do
    project "$n"
    cd "$work/$n"
    echo "== $n sources" >&2
    hyperfine -N -u millisecond --warmup 3 --runs 20 --export-json "$work/$n.json" \
        -n "one run" "$incdeps -o deps.mk $(echo s*.c)" \
        -n "makedepend -Y" "makedepend -Y -f- $(echo s*.c)" >/dev/null 2>&1
    hyperfine -u millisecond --warmup 3 --runs 10 --export-json "$work/$n-make.json" \
        -p 'rm -f s*.d' -n "a run per source" "for f in s*.c; do $incdeps -o \${f%.c}.d \$f; done" \
        -p 'rm -f s*.d' -n "the same loop starting /bin/true" "for f in s*.c; do /bin/true; done" \
        -p 'rm -f s*.d' -n "recipe from nothing, -j1" "make -s nothing" \
        -p 'rm -f s*.d' -n "recipe from nothing, -j2" "make -s -j2 nothing" \
        -p 'touch s0.c' -n "recipe, one source changed" "make -s nothing" \
        -p 'touch s0.c' -n "one file for all, one source changed" "make -s -f one-file.mk nothing" \
        >/dev/null 2>&1
done
block_begin per-source
echo '| sources | one run over all | makedepend -Y | a run per source (shell loop) | `/bin/true` per source (same loop) | recipe from nothing, `-j1` | the same, `-j2` | recipe, one source changed | one file for all, one source changed |'
echo '|---:|---:|---:|---:|---:|---:|---:|---:|---:|'
python3 - "$work" ${SIZES:-1 100 1000} <<'PY'
import json, sys
work, sizes = sys.argv[1], sys.argv[2:]
ratios = []
for n in sizes:
    means = [r["mean"] * 1000 for f in (f"{work}/{n}.json", f"{work}/{n}-make.json")
             for r in json.load(open(f))["results"]]
    print(f"| {int(n):,} | " + " | ".join(f"{m:,.1f}" for m in means) + " |")
    ratios.append((n, means[1] / means[0]))
print()
print("makedepend -Y takes " + ", ".join(f"{r:.1f}" for _, r in ratios) + " times as long as one run of "
      "incdeps on " + ", ".join(f"{int(n):,}" for n, _ in ratios) + " sources.")
PY
echo "$measured GNU make $(make --version | sed -n '1s/GNU Make //p')."
block_end
