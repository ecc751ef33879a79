#!/usr/bin/env bash
# The recipes for GNU make, CMake and the shell, each taken as printed from
# the manual page or doc/recipes.md, run through a project's daily loop with
# the real make and gcc (make_client_lib.sh): every step is judged by what
# make rebuilds. examples/hello/Makefile and the README must hold the GNU make
# recipe word for word. Each recipe is also run on sources named with every
# byte the shell reads specially: no command may run, no other file change,
# and every name that incdeps accepts and make's list holds whole must get
# its rules. Then include lines that only incdeps reads must not make make
# run a command or lose a header. With a CMake generator as third argument,
# only the CMake recipe, with that generator (skipped where it is missing).
# Usage: make_client_test.sh INCDEPS SOURCE_DIR [GENERATOR]
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2") generator=${3:-}
command -v make >/dev/null && command -v gcc >/dev/null && command -v g++ >/dev/null &&
    command -v python3 >/dev/null || {
    echo "make, gcc, g++ and python3 are needed"
    exit 77
}
case $generator in
"") ;;
Ninja) command -v cmake >/dev/null && command -v ninja >/dev/null || { echo "cmake and ninja are needed"; exit 77; } ;;
*) command -v cmake >/dev/null || { echo "cmake is needed"; exit 77; } ;;
esac
. "$(dirname "$0")/make_client_lib.sh"

gnu_recipe=$(manual_block "GNU make")
gnu_pattern=$(doc_block "GNU make, sources found by a pattern")
generated_lines=$(doc_block "GNU make, generated headers")
reading_lines=$(doc_block "GNU make, reading the rules")
generated_users=main
config_users=

# GNU make reads back the makefile that compiles, so the recipes below share
# this much.
build() { quietly limit make CC=gcc "$@"; }
build_goals() { limit make CC=gcc "$@"; }
up_to_date() { limit make -q CC=gcc >/dev/null 2>&1; }
add_rules() { printf '\n%s\n' "$1" >>Makefile; }
# The recipe's lines for generated headers go above its rule for missing
# headers, as it says.
add_generated() {
    python3 -c 'import sys; p, t = sys.argv[1:]; s = open(p).read()
assert "\n.SECONDARY:\n" in s
open(p, "w").write(s.replace("\n.SECONDARY:\n", "\n" + t + "\n.SECONDARY:\n", 1))' Makefile "$1"
}
compiled() { printf '%s.o\n' "$@"; }
redepended() { printf '%s.d\n' "$@"; }
goal_of() { printf '%s.o\n' "$1"; }
outputs() { printf '%s\0' "$1.d" "$1.o"; }
fail_by=$(src many)

# gnu_listed_whole: the sources that GNU make's list, the makefile's SRCS
# line, holds as one word each.
gnu_listed_whole() {
    grep '^SRCS = ' Makefile >"$work/probe.mk"
    cat >>"$work/probe.mk" <<'MK'
q = '$(subst ','\'',$1)'
words: ; @printf '%s\0' $(foreach s,$(SRCS),$(call q,$s))
MK
    limit make -s -f "$work/probe.mk" words
}
listed_whole() { gnu_listed_whole; }
# named_whole STEM: whether GNU make, given the object of that source as a
# goal, finds the source by the recipe's pattern as it is named (it drops a
# leading blank, and takes the first file that a name with a glob matches).
# Without its built-in rules, which would run a command that the name holds.
named_whole() {
    local source
    source=$(src "$1")
    cat >"$work/probe.mk" <<MK
q = '\$(subst ','\\'',\$1)'
$(goal_of %): %.${source##*.} ; @printf '%s' \$(call q,\$<)
MK
    [ "$(limit make -r -s -f "$work/probe.mk" -- "$(goal_of "$1")" 2>/dev/null)" = "$source" ]
}
# pattern_sources [PATTERNS]: the makefile's list of sources becomes
# doc/recipes.md's pattern, with PATTERNS in the place of "*.c util/*.c".
# The names it leaves out are GCC's.
pattern_sources() { put_pattern "$gnu_pattern" Makefile "$@"; }
left_out_stems() { printf '%s\0' @x; }

# The CMake and shell recipes write the rules for a part of the build that
# make runs: here a makefile that compiles the sources it finds and reads the
# rules back as doc/recipes.md says.
consumer() { # RULES-FILES
    rm -f Makefile BSDmakefile
    {
        echo "RULES = $1"
        cat <<'MK'
CPPFLAGS = -I.
SRCS = by the pattern
OBJS = $(SRCS:.c=.o)
q = '$(subst ','\'',$1)'
qcc = $(call q,$(if $(filter -% @%,$(firstword $1)),./)$1)
all: hello
MK
        printf '%s\n' "$reading_lines"
        cat <<'MK'
%.o: %.c
	$(COMPILE.c) -o $(call qcc,$@) $(call qcc,$<)
hello: $(OBJS)
	$(CC) -o $@ $(foreach o,$(OBJS),$(call qcc,$o))
MK
    } >Makefile
    pattern_sources
}

# The CMake recipe, with the generator given.
cmake_recipe() {
    setup_project() {
        consumer cmake-build/deps.mk
        { echo 'cmake_minimum_required(VERSION 3.13)' && echo 'project(hello NONE)' &&
            doc_block CMake; } >CMakeLists.txt
        cp CMakeLists.txt "$work/CMakeLists.orig"
        quietly limit cmake -S . -B cmake-build -G "$generator" || fail "cmake"
    }
    new_project "CMake & $generator"
    setup_project
    build() { quietly limit cmake --build cmake-build && quietly limit make CC=gcc "$@"; }
    build_goals() { limit cmake --build cmake-build && limit make CC=gcc "$@"; }
    up_to_date() {
        local runs
        runs=$(incdeps_runs)
        limit cmake --build cmake-build >/dev/null 2>&1 && [ "$(incdeps_runs)" = "$runs" ] &&
            limit make -q CC=gcc >/dev/null 2>&1
    }
    clean() { quietly limit cmake --build cmake-build --target clean && rm -f hello ./*.o util/*.o; }
    list_edit() { sed -i "$1" CMakeLists.txt; }
    # Every name in brackets, as doc/recipes.md says, after the example's.
    list_set() {
        local stem
        local -a names=()
        for stem; do names+=("$(src "$stem")"); done
        python3 -c 'import os, re, sys
s = open(sys.argv[1], encoding="utf-8").read()
line = re.search(r"^set\(SOURCES (.*)\)$", s, re.M)
names = "".join(" [==[" + os.fsdecode(os.fsencode(n)) + "]==]" for n in sys.argv[2:])
s = s[:line.start()] + "set(SOURCES " + line.group(1) + names + ")" + s[line.end():]
open("CMakeLists.txt", "w", encoding="utf-8").write(s)' "$work/CMakeLists.orig" "${names[@]}"
    }
    # The sources of the list that CMake's generator, too, passes to incdeps
    # as they are: it reads some names in DEPENDS as others.
    listed_whole() {
        rm -f "$work/incdeps.args" cmake-build/deps.mk
        limit cmake -S . -B cmake-build >/dev/null 2>&1 &&
            limit cmake --build cmake-build --target deps >/dev/null 2>&1 || return 0
        gnu_listed_whole | python3 -c 'import sys
got = set(open(sys.argv[1], "rb").read().split(b"\0"))
sys.stdout.buffer.write(b"".join(w + b"\0" for w in sys.stdin.buffer.read().split(b"\0")[:-1] if w in got))' \
            "$work/incdeps.args"
    }
    compiled() { printf '%s.o\n' "$@"; }
    redepended() { echo cmake-build/deps.mk; }
    outputs() { printf '%s\0' "$1.o"; }
    ignored='^cmake-build/(CMakeFiles/|CMakeCache|Makefile|cmake_install|build.ninja|\.ninja_)'
    by_pattern=1
    daily_loop

    # A change of the list after which the run fails: CMake removes deps.mk
    # as it generates the build again, and every build stops until a run
    # succeeds.
    list_edit 's|^\(set(SOURCES .*\))|\1 gone.c)|'
    local attempt
    for attempt in first second; do
        if build >/dev/null 2>&1; then fail "the $attempt build with a source missing succeeded"; fi
    done
    list_edit 's| gone\.c||'
    build || fail "the build with the source list mended"
    check_touch util/shout.h "$(expect $(compiled main shout) hello)"

    hostile_names
}
if [ -n "$generator" ]; then
    cmake_recipe
    finish "the CMake recipe survives the daily loop with $generator, and quotes every name"
    exit 0
fi

shell_bytes_complete

# The example's own recipe: the sources in a list, objects beside them.
new_project "GNU make"
contains Makefile "$gnu_recipe" || fail "examples/hello/Makefile does not hold the manual's recipe"
contains "$source_dir/README.md" "$gnu_recipe" || fail "the README does not hold the manual's recipe"
clean() { quietly limit make clean; }
list_edit() { sed -i "$1" Makefile; }
daily_loop

# The same with the sources found by doc/recipes.md's pattern; and on
# hostile names.
new_project "GNU make, sources found by a pattern"
setup_project() { pattern_sources; }
setup_project
list_edit() { :; }
by_pattern=1
daily_loop
build_one() { limit make CC=gcc SRCS= -- "$1.d" "$1.o"; }
hostile_names
unset -f build_one
by_pattern=0

# Objects in a directory of their own: the recipe of doc/recipes.md in the
# place of the manual's.
new_project "GNU make, objects in another directory"
setup_project() {
    replace_recipe Makefile "$gnu_recipe" "$(doc_block "GNU make, objects in another directory")"
}
setup_project
list_edit() { sed -i "$1" Makefile; }
compiled() { printf 'build/%s.o\n' "$@"; }
redepended() { printf 'build/%s.d\n' "$@"; }
goal_of() { printf 'build/%s.o\n' "$1"; }
outputs() { printf '%s\0' "build/$1.d" "build/$1.o"; }
daily_loop
setup_project() {
    replace_recipe Makefile "$gnu_recipe" "$(doc_block "GNU make, objects in another directory")"
    pattern_sources
}
build_one() { limit make CC=gcc SRCS= -- "build/$1.d" "build/$1.o"; }
hostile_names
unset -f build_one
compiled() { printf '%s.o\n' "$@"; }
redepended() { printf '%s.d\n' "$@"; }
goal_of() { printf '%s.o\n' "$1"; }
outputs() { printf '%s\0' "$1.d" "$1.o"; }

# C++: the example's sources renamed to each C++ suffix, with C beside them
# (many's source, and the other names by the length of their stem), the
# recipe of doc/recipes.md in the place of the manual's, the sources found
# by doc/recipes.md's pattern over every suffix, linked by g++.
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
setup_project() {
    local name
    for name in main greeting farewell util/shout; do mv "$name.c" "$(src "$name")"; done
    replace_recipe Makefile "$gnu_recipe" "$(doc_block "GNU make, C++")"
    pattern_sources '*.c *.cc *.cpp *.cxx *.c++ util/*.c util/*.cc util/*.cpp util/*.cxx util/*.c++'
    sed -i 's|^\t$(CC) $(LDFLAGS)|\t$(CXX) $(LDFLAGS)|' Makefile
}
new_project "GNU make, C++"
setup_project
list_edit() { :; }
fail_by=$(src many)
by_pattern=1
daily_loop
build_one() { limit make CC=gcc SRCS= -- "$1.d" "$1.o"; }
hostile_names
unset -f build_one src
src() { printf '%s.c\n' "$1"; }
fail_by=$(src many)
by_pattern=0

# Headers included by a bare name, found through -I: the -I directories as
# vpath lines.
new_project "GNU make, -I directories"
setup_project() {
    sed -i 's|"util/shout.h"|"shout.h"|' main.c util/shout.c
    sed -i "s|^CPPFLAGS = .*|CPPFLAGS = -I. -Iutil\n$(doc_block "GNU make, -I directories")|" Makefile
}
setup_project
list_edit() { sed -i "$1" Makefile; }
daily_loop
setup_project() { :; }

for shell in dash bash; do
    new_project "shell ($shell)"
    setup_project() {
        consumer '$(SRCS:.c=.d)'
        doc_block shell >deps.sh
    }
    setup_project
    build() { quietly limit "$shell" deps.sh && quietly limit make CC=gcc "$@"; }
    build_goals() { limit "$shell" deps.sh && limit make CC=gcc "$@"; }
    up_to_date() {
        local runs
        runs=$(incdeps_runs)
        limit "$shell" deps.sh && [ "$(incdeps_runs)" = "$runs" ] && limit make -q CC=gcc >/dev/null 2>&1
    }
    unset -f clean
    list_edit() { :; }
    # The loop writes rules for every source, even those the makefile's
    # pattern leaves out.
    by_pattern=1
    left_out_stems() { :; }
    daily_loop
    # Alone, a source gets its rules file; the makefile that reads them is
    # the test's own. The shell's pattern names every file as it is.
    build_one() { limit "$shell" deps.sh; }
    named_whole() { :; }
    outputs_one() { printf '%s\0' "$1.d"; }
    hostile_names
    unset -f build_one outputs_one
done
setup_project() { :; }

# Hostile include lines, in the example as it is.
new_project "GNU make, hostile include lines"
build() { quietly limit make CC=gcc "$@"; }
up_to_date() { limit make -q CC=gcc >/dev/null 2>&1; }
build || fail "the first build"

# A header whose name holds "$" is not listed: BSD make, and GNU make after
# .SECONDEXPANSION:, read "$$" twice, so no spelling reaches every make as
# that name. Touching it rebuilds nothing; the source's other headers count.
printf '#define COST 1\n' >'cost$.h'
printf '#include "cost$.h"\n' >>farewell.c
check_touch farewell.c "farewell.d farewell.o hello "
grep -qxF 'farewell.o: farewell.h greeting.h' farewell.d || fail "farewell.d: $(grep '^farewell' farewell.d)"
check_touch 'cost$.h' ""

# Include lines that only this tool reads (the compiler skips "#if 0") must
# not make make run anything: a name with "=" would become a target-specific
# variable (here the compile command), one with ";" the start of a recipe.
# Nor may they hide the real headers: "#" would make the rest of the rule a
# comment, "|" the rest order-only. Such names are not listed; the real
# headers still are.
printf '#!/bin/sh\ntouch PWNED-BY-VARIABLE\nexit 1\n' >evil.sh
chmod +x evil.sh
hostile() { # FILE LINE: puts LINE in an "#if 0" block at the top of FILE
    { printf '#if 0\n%s\n#endif\n' "$2"; cat "$1"; } >"$1.new"
    mv "$1.new" "$1"
}
hostile main.c '#include "COMPILE.c=./evil.sh"'
hostile greeting.c '#include "greeting.h;touch${IFS}PWNED-BY-RECIPE"'
hostile farewell.c '#include "#"'
hostile util/shout.c '#include "|"'
touch greeting.h  # every object that includes it is due
build -k || fail "the build with hostile include lines failed"
for marker in PWNED-BY-VARIABLE PWNED-BY-RECIPE; do
    [ ! -e "$marker" ] || fail "make ran a command from an include line: $marker"
done
grep -qxF 'main.o: greeting.h farewell.h util/shout.h' main.d || fail "main.d: $(grep '^main' main.d)"
grep -qxF 'greeting.o: greeting.h' greeting.d || fail "greeting.d: $(grep '^greeting' greeting.d)"
grep -qxF 'farewell.o: farewell.h greeting.h' farewell.d || fail "farewell.d: $(grep '^farewell' farewell.d)"
grep -qxF 'util/shout.o: util/shout.h' util/shout.d || fail "util/shout.d: $(grep '^util' util/shout.d)"
check_touch util/shout.h "hello main.o util/shout.o "
hello_says goodbye

finish "the GNU make and shell recipes survive the daily loop and quote every name; hostile include lines run nothing"
