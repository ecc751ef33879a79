#!/usr/bin/env bash
# incdeps-check (src/incdeps-check.sh), run with dash on fixture projects
# made from examples/hello: C whose headers include headers, with a source
# the compiler fails on; C++ with .cc sources; headers found through -I, one
# name meaning two files. GNU make, with the recipes of the manual and of
# doc/recipes.md, judges it: for each header touched, the objects that reach
# it (the compiler's -MM) and that make does not rebuild must be exactly
# those the check pairs with it. Its summary, its verdict and its status
# must agree; with the headers it names included by the sources, it must
# find the rules whole, and make must rebuild every object that reaches
# each header.
# Usage: incdeps_check_test.sh INCDEPS SOURCE_DIR
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2")
for tool in make gcc g++ dash python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed"; exit 77; }
done
. "$(dirname "$0")/make_client_lib.sh"
check_script=$source_dir/src/incdeps-check.sh

gnu_recipe=$(manual_block "GNU make")
build() { quietly limit make CC=gcc "$@"; }

# run_check COMPILER FLAG... -- SOURCE...: the check's output in $report,
# its status in $status.
run_check() {
    status=0
    report=$(INCDEPS=$incdeps limit dash "$check_script" "$@" 2>&1) || status=$?
}
# pairs: the check's lines that pair an object with a header.
pairs() { grep -v '^summary: \|^verdict: \|: the compiler failed on it: \|: incdeps failed on it: ' <<<"$report" || true; }

# reached COMPILER FLAGS SOURCES HEADER: the objects whose source reaches
# HEADER, as the compiler's -MM lists it ('./' and 'dir/..' taken out).
reached() {
    python3 - "$@" <<'PY'
import os, subprocess, sys
compiler, flags, sources, header = sys.argv[1], sys.argv[2].split(), sys.argv[3].split(), sys.argv[4]
for src in sources:
    out = subprocess.run([compiler] + flags + ["-MM", "-MG", "-MT", "x", src],
                         capture_output=True, text=True, check=True).stdout
    words = out.replace("\\\n", " ").split(":", 1)[1].replace("\\ ", "\0").split()[1:]
    if header in {os.path.normpath(w.replace("\0", " ")) for w in words}:
        print(os.path.splitext(src)[0] + ".o")
PY
}

# judge COMPILER FLAGS SOURCES: for each header of the project touched, the
# objects that reach it and that make leaves unbuilt are those the check
# paired with it.
judge() {
    local compiler=$1 flags=$2 sources=$3 header reach stale reported
    build || { fail "the build failed"; return; }
    while IFS= read -r header; do
        reach=$(reached "$compiler" "$flags" "$sources" "$header" | sort)
        before_change
        touch "$header"
        after_change
        build || { fail "the build after touching $header failed"; return; }
        stale=$(comm -23 <(echo "$reach") <(written | tr ' ' '\n' | grep '\.o$' | sort))
        reported=$(pairs | sed -n "s|: $header\$||p" | sort)
        [ "$stale" = "$reported" ] ||
            fail "touching $header leaves '$(echo $stale)' stale; the check paired '$(echo $reported)'"
    done < <(find . -name '*.h' | sed 's|^\./||' | sort)
}

# summary_is MISSED PAIRS AFFECTED OBJECTS: the summary's counts.
summary_is() {
    grep -q "^summary: $1 of $2 pairs (header, object that reaches it) missed, $3 of $4 objects affected" <<<"$report" ||
        fail "the summary is '$(grep '^summary' <<<"$report")', want $1 of $2 pairs, $3 of $4 objects"
}
verdict_is() { # WORDS STATUS
    grep -q "^verdict: $1" <<<"$report" || fail "the verdict is '$(grep '^verdict' <<<"$report")', want '$1'"
    [ "$status" = "$2" ] || fail "status $status, want $2"
}

# take_advice: each header the check paired with an object is included by
# that object's source, which must then be whole.
take_advice() { # SUFFIX
    local object header
    while IFS=': ' read -r object header; do
        echo "#include \"$header\"" >>"${object%.o}$1"
    done < <(pairs)
}

# Headers through headers: greeting.h includes config.h; util/shout.h
# includes util/ascii.h, which includes config.h; farewell.c includes
# util/ascii.h on an indented line, which the compiler reads and incdeps does
# not; main.c names config.h as "./config.h", one file to make and to the
# check. broken.c stops the compiler and incdeps refuses odd=name.c: both
# are left out, and out of make's list.
through_headers() {
    printf '#ifndef CONFIG_H\n#define CONFIG_H\n#define LOUD 1\n#endif\n' >config.h
    printf '#ifndef UTIL_ASCII_H\n#define UTIL_ASCII_H\n#include "config.h"\n#endif\n' >util/ascii.h
    sed -i 's|^#define GREETING_H$|&\n#include "config.h"|' greeting.h
    sed -i 's|^#define UTIL_SHOUT_H$|&\n#include "util/ascii.h"|' util/shout.h
    sed -i "1i\\  #include \"util/ascii.h\"" "$(src farewell)"
    echo '#include "./config.h"' >>"$(src main)"
}

new_project "C, headers through headers"
through_headers
printf '#include "greeting.h"\n#error not this one\n' >broken.c
printf '#include "greeting.h"\n' >'odd=name.c'
sources="main.c greeting.c farewell.c util/shout.c"
run_check gcc -I. -- broken.c $sources odd=name.c
want='farewell.o: config.h
farewell.o: util/ascii.h
greeting.o: config.h
main.o: util/ascii.h
util/shout.o: util/ascii.h
util/shout.o: config.h'
[ "$(pairs | sort)" = "$(sort <<<"$want")" ] || fail "the check paired '$(pairs)', want '$want'"
grep -qx 'broken.c: the compiler failed on it: broken.c:2:2: error: #error not this one' <<<"$report" ||
    fail "broken.c is not reported as a source the compiler failed on: $report"
grep -q '^odd=name.c: incdeps failed on it: odd=name.c: .*make would read' <<<"$report" ||
    fail "odd=name.c is not reported as a source incdeps failed on: $report"
summary_is 6 14 4 4
grep -q '^summary: .*, 2 sources left out; headers missed most: config.h (3), util/ascii.h (3)$' <<<"$report" ||
    fail "the summary: $(grep '^summary' <<<"$report")"
verdict_is "not whole: name config.h and util/ascii.h in the sources of the objects that miss them, or use the compiler's -MMD -MP" 1
judge gcc -I. "$sources"
take_advice .c
run_check gcc -I. -- $sources
[ -z "$(pairs)" ] || fail "with the headers named, the check paired '$(pairs)'"
verdict_is "whole: every header edit the compiler sees rebuilds the objects it reaches" 0
judge gcc -I. "$sources"

# C++: the sources as .cc, the C++ recipe of doc/recipes.md.
src() { printf '%s.cc\n' "$1"; }
new_project "C++, .cc"
for name in main greeting farewell util/shout; do mv "$name.c" "$(src "$name")"; done
replace_recipe Makefile "$gnu_recipe" "$(doc_block "GNU make, C++")"
sed -i 's|^SRCS = .*|SRCS = $(wildcard *.cc util/*.cc)|; s|^\t$(CC) $(LDFLAGS)|\t$(CXX) $(LDFLAGS)|' Makefile
through_headers
sources="main.cc greeting.cc farewell.cc util/shout.cc"
run_check g++ -I. -- $sources
[ "$(pairs | sort)" = "$(sort <<<"$want")" ] || fail "the check paired '$(pairs)', want '$want'"
summary_is 6 14 4 4
verdict_is "not whole" 1
judge g++ -I. "$sources"
take_advice .cc
run_check g++ -I. -- $sources
verdict_is "whole" 0
judge g++ -I. "$sources"
src() { printf '%s.c\n' "$1"; }

# Headers found through -I, by vpath: main.c and util/shout.c include
# "shout.h", found in util/; util/tree.c includes "tree.h", meaning
# util/tree.h, but make finds the tree.h of the directory it runs in first.
new_project "-I directories"
sed -i 's|"util/shout.h"|"shout.h"|' main.c util/shout.c
python3 -c 'import sys; p, t = sys.argv[1:]; s = open(p).read()
open(p, "w").write(s.replace("\nCPPFLAGS = -I.\n", "\nCPPFLAGS = -I. -Iutil\n" + t + "\n", 1))' \
    Makefile "$(doc_block "GNU make, -I directories")"
printf '#define TOP_TREE 1\n' >tree.h
printf '#define UTIL_TREE 1\n' >util/tree.h
printf '#include "tree.h"\nint tree;\n' >util/tree.c
sources="main.c greeting.c farewell.c util/shout.c util/tree.c"
sed -i "s|^SRCS = .*|SRCS = $sources|" Makefile
run_check gcc -I. -Iutil -- $sources
[ "$(pairs)" = "util/tree.o: util/tree.h" ] || fail "with -Iutil, the check paired '$(pairs)'"
summary_is 1 8 1 5
verdict_is "not whole: name util/tree.h in the sources of the objects that miss it" 1
judge gcc "-I. -Iutil" "$sources"

# The example of doc/real-projects.md, as it is printed: examples/hello with
# config.h included by greeting.h, the command and what it prints.
new_project "the example of real-projects.md"
printf '#define CONFIG 1\n' >config.h
sed -i 's|^#define GREETING_H$|&\n#include "config.h"|' greeting.h
shown=$(awk '/^<!-- example: incdeps-check -->$/ {found = 1; next}
             found && /^```/ {if (inside) exit; inside = 1; next}
             inside {print}' "$source_dir/doc/real-projects.md")
command=$(sed -n '1s/^\$ incdeps-check //p' <<<"$shown")
[ -n "$command" ] || fail "doc/real-projects.md shows no incdeps-check command"
eval "run_check $command"
[ "$report" = "$(sed 1d <<<"$shown")" ] || fail "the example prints '$report', the page shows '$(sed 1d <<<"$shown")'"

# The build's own flags, and sources the compiler would read as options:
# -MMD -MP -MF and -o leave the report as it was and write nothing; a
# source "-dash.c" reaches the compiler as a file, and a source "@at.c"
# (whose at.c would tell the compiler to write victim.c) is reported apart,
# not given to the compiler.
new_project "the build's flags"
before=$(run_check gcc -I. -- main.c greeting.c; echo "$report")
run_check gcc -I. -MMD -MP -MF deps.d -o out.o -c -- main.c greeting.c
[ "$report" = "$before" ] || fail "with the build's dependency flags, the check says '$report', not '$before'"
[ ! -e deps.d ] && [ ! -e out.o ] && [ ! -e main.d ] || fail "the build's dependency flags wrote files"
printf 'greeting.c -o victim.c\n' >at.c
printf '#include "greeting.h"\n' >@at.c
printf '#include "greeting.h"\n' >-dash.c
printf 'int victim;\n' >victim.c
run_check gcc -I. -- @at.c -dash.c
[ "$(cat victim.c)" = "int victim;" ] || fail "a source @at.c made the compiler write victim.c"
grep -q '^@at.c: not given to the compiler' <<<"$report" || fail "a source @at.c: $report"
grep -q 'failed on it' <<<"$report" && fail "a source -dash.c: $report"
summary_is 0 1 0 1

# A usage error.
run_check gcc -I.
[ "$status" = 2 ] && [ "$report" = "usage: incdeps-check COMPILER [FLAG...] -- SOURCE..." ] ||
    fail "without sources: status $status, '$report'"

finish "incdeps-check pairs exactly the headers whose edit make leaves unbuilt"
