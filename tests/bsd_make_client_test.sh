#!/usr/bin/env bash
# The BSD make recipes, taken as printed from the manual page and
# doc/recipes.md, run through a project's daily loop with bmake and gcc
# (make_client_lib.sh): every step is judged by what bmake rebuilds.
# examples/hello/BSDmakefile must hold the manual's recipe word for word.
# Each recipe is also run on sources named with every byte the shell reads
# specially: no command may run, no other file change, and every name that
# incdeps accepts and bmake's list holds whole must get its rules.
# Usage: bsd_make_client_test.sh INCDEPS SOURCE_DIR
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2")
command -v bmake >/dev/null && command -v gcc >/dev/null && command -v g++ >/dev/null &&
    command -v python3 >/dev/null || {
    echo "bmake, gcc, g++ and python3 are needed"
    exit 77
}
. "$(dirname "$0")/make_client_lib.sh"

bsd_recipe=$(manual_block "BSD make")
bsd_pattern=$(doc_block "BSD make, sources found by a pattern")
generated_lines=$(doc_block "BSD make, generated headers")
# A change to a generated header rebuilds every object.
generated_users="bye greeting main many util/shout"
config_users=$generated_users
# incdeps runs with the compiler, so a header change makes it run.
fail_by=farewell.h
whole_seconds=1

bsd_make() { limit bmake -f BSDmakefile CC=gcc "$@"; }
build() { quietly bsd_make "$@"; }
# bmake 20200710 ends with status 0 after a command failed under -k, saying
# so; this fails then.
build_goals() {
    local status=0
    bsd_make "$@" >"$work/goals.log" 2>&1 || status=$?
    cat "$work/goals.log"
    [ "$status" -eq 0 ] && ! grep -q "not remade because of errors" "$work/goals.log"
}
# bmake -q exits with 1 even when the goal is up to date (bmake 20200710), so
# this asks what bmake would run.
up_to_date() { [ -z "$(bsd_make -n 2>&1)" ]; }
clean() { quietly bsd_make clean; }
add_rules() { printf '\n%s\n' "$1" >>BSDmakefile; }
add_generated() { add_rules "$1"; }
list_edit() { sed -i "$1" BSDmakefile; }
redepended() { :; }
compiled() { printf '%s.o\n%s.d\n' "$1" "$1"; [ $# -eq 1 ] || compiled "${@:2}"; }
goal_of() { printf '%s.o\n' "$1"; }
outputs() { printf '%s\0' "$1.d" "$1.o"; }
# pattern_sources [PATTERNS]: the makefile's list of sources becomes
# doc/recipes.md's pattern, with PATTERNS in the place of "*.c util/*.c".
# It leaves out GCC's names and those with which BSD make runs a command:
# "$" and a modifier that runs one, "(" or "{" around it.
pattern_sources() { put_pattern "$bsd_pattern" BSDmakefile "$@"; }
left_out_stems() {
    local around modifier
    printf '%s\0' @x
    for around in '()' '{}'; do
        for modifier in ':!pwned!' ':Upwned:sh'; do printf '%s\0' "x\$${around:0:1}$modifier${around:1}"; done
    done
}

# listed_whole: the sources that the recipe's .for loop, over the list of
# sources, holds as one word each.
listed_whole() {
    cat >"$work/probe.mk" <<'MK'
.include "BSDmakefile"
_words =
.for s in ${SRCS}
_words += ${s:Q}
.endfor
words:
	@printf '%s\0' ${_words}
MK
    limit bmake -f "$work/probe.mk" words 2>/dev/null
}
# named_whole STEM: whether bmake, given the object of that source as a goal,
# passes the source's name to the recipe's commands as it is (it expands a
# '$' in the name again). Without its built-in rules (sys.mk), which would
# run a command that the name holds.
named_whole() {
    local source
    source=$(src "$1")
    cat >"$work/probe.mk" <<MK
.SUFFIXES: .${source##*.} .o
.${source##*.}.o:
	@printf '%s' \${.IMPSRC:Q}
MK
    [ "$(limit bmake -r -f "$work/probe.mk" -- "$(goal_of "$1")" 2>/dev/null)" = "$source" ]
}

# The example's own recipe: the sources in a list, objects beside them.
new_project "BSD make"
contains BSDmakefile "$bsd_recipe" || fail "examples/hello/BSDmakefile does not hold the manual's recipe"
daily_loop

# The same with the sources found by doc/recipes.md's pattern; and on
# hostile names.
new_project "BSD make, sources found by a pattern"
setup_project() { pattern_sources; }
setup_project
list_edit() { :; }
by_pattern=1
daily_loop
build_one() { bsd_make SRCS= -- "$1.o"; }
hostile_names
unset -f build_one
by_pattern=0

# Objects in a directory of their own: the recipe of doc/recipes.md in the
# place of the manual's. Its rules come from the list alone, so no source
# can be built alone.
new_project "BSD make, objects in another directory"
setup_project() {
    replace_recipe BSDmakefile "$bsd_recipe" "$(doc_block "BSD make, objects in another directory")"
}
setup_project
list_edit() { sed -i "$1" BSDmakefile; }
compiled() { printf 'build/%s.o\nbuild/%s.d\n' "$1" "$1"; [ $# -eq 1 ] || compiled "${@:2}"; }
goal_of() { printf 'build/%s.o\n' "$1"; }
outputs() { printf '%s\0' "build/$1.d" "build/$1.o"; }
daily_loop
setup_project() {
    replace_recipe BSDmakefile "$bsd_recipe" "$(doc_block "BSD make, objects in another directory")"
    pattern_sources
}
hostile_names
compiled() { printf '%s.o\n%s.d\n' "$1" "$1"; [ $# -eq 1 ] || compiled "${@:2}"; }
goal_of() { printf '%s.o\n' "$1"; }
outputs() { printf '%s\0' "$1.d" "$1.o"; }

# C++: the example's sources renamed to each C++ suffix, with C beside them
# (many's source, and the other names by the length of their stem), the
# recipe of doc/recipes.md in the place of the manual's, keeping its .c.o
# rule as the page says, the sources found by doc/recipes.md's pattern over
# every suffix, linked by g++.
src() {
    case $1 in
    main | extra) printf '%s.cc\n' "$1" ;;
    greeting | bye) printf '%s.cpp\n' "$1" ;;
    farewell) printf '%s.cxx\n' "$1" ;;
    util/shout | shout) printf '%s.c++\n' "$1" ;;
    many) printf '%s.c\n' "$1" ;;
    *) if [ $((${#1} % 2)) = 1 ]; then printf '%s.c\n' "$1"; else printf '%s.cpp\n' "$1"; fi ;;
    esac
}
c_rule=$(awk '/^\.c\.o:$/ { inside = 1; print; next } inside && /^\t/ { print; next } { inside = 0 }' <<<"$bsd_recipe")
[ "$(wc -l <<<"$c_rule")" -gt 1 ] || recipe="BSD make, C++" fail "the manual's recipe has no .c.o rule"
setup_project() {
    local name
    for name in main greeting farewell util/shout; do mv "$name.c" "$(src "$name")"; done
    replace_recipe BSDmakefile "$bsd_recipe" "$(doc_block "BSD make, C++")
$c_rule"
    pattern_sources '*.c *.cc *.cpp *.cxx *.c++ util/*.c util/*.cc util/*.cpp util/*.cxx util/*.c++'
    sed -i 's|^\t${CC} ${LDFLAGS}|\t${CXX} ${LDFLAGS}|' BSDmakefile
}
new_project "BSD make, C++"
setup_project
list_edit() { :; }
by_pattern=1
daily_loop
build_one() { bsd_make SRCS= -- "$1.o"; }
hostile_names
unset -f build_one src
src() { printf '%s.c\n' "$1"; }
setup_project() { :; }
by_pattern=0

# Headers included by a bare name, found through -I: the -I directories as
# the search path for headers.
new_project "BSD make, -I directories"
sed -i 's|"util/shout.h"|"shout.h"|' main.c util/shout.c
python3 -c 'import sys; p, t = sys.argv[1:]; s = open(p).read()
open(p, "w").write(s.replace("\nCPPFLAGS = -I.\n", "\nCPPFLAGS = -I. -Iutil\n" + t + "\n", 1))' \
    BSDmakefile "$(doc_block "BSD make, -I directories")"
contains BSDmakefile 'CPPFLAGS = -I. -Iutil' || fail "the -I directories were not added"
list_edit() { sed -i "$1" BSDmakefile; }
daily_loop

finish "the BSD make recipes survive the daily loop and quote every name"
