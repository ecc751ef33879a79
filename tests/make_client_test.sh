#!/usr/bin/env bash
# The recipes of the manual page for GNU make, CMake and the shell, each taken
# from the manual as it prints them, run through a project's daily loop with
# the real make and gcc (make_client_lib.sh): every step is judged by what
# make rebuilds. examples/hello/Makefile and the README must hold the GNU make
# recipe word for word. Then include lines that only incdeps reads must not make make run a
# command or lose a header. With a CMake generator as third argument, only
# the CMake recipe, with that generator (skipped where it is missing).
# Usage: make_client_test.sh INCDEPS SOURCE_DIR [GENERATOR]
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2") generator=${3:-}
command -v make >/dev/null && command -v gcc >/dev/null || {
    echo "make and gcc are needed"
    exit 77
}
case $generator in
"") ;;
Ninja) command -v cmake >/dev/null && command -v ninja >/dev/null || { echo "cmake and ninja are needed"; exit 77; } ;;
*) command -v cmake >/dev/null || { echo "cmake is needed"; exit 77; } ;;
esac
. "$(dirname "$0")/make_client_lib.sh"

gnu_recipe=$(manual_block "GNU make")
absent_lines=$(manual_block "GNU make, headers this build does not have")
generated_lines=$(manual_block "GNU make, a generated header reached through headers")
generated_users=main
fail_by=many.c

# GNU make reads back the makefile that compiles, so the recipes below share
# this much.
build() { quietly limit make CC=gcc "$@"; }
up_to_date() { limit make -q CC=gcc >/dev/null 2>&1; }
add_rules() { printf '\n%s\n' "$1" >>Makefile; }

# The CMake and shell recipes write the rules for a part of the build that
# make runs: here a makefile that compiles the sources it finds and reads the
# rules back.
consumer() { # RULES-FILES
    rm -f Makefile BSDmakefile
    printf '%s\n' 'CPPFLAGS = -I.' 'SRCS = $(wildcard *.c util/*.c)' 'OBJS = $(SRCS:.c=.o)' \
        'all: hello' "include $1" 'hello: $(OBJS)' '	$(CC) -o $@ $(OBJS)' >Makefile
}

# The CMake recipe, with the generator given.
cmake_recipe() {
    new_project "CMake & $generator"
    consumer cmake-build/deps.mk
    { echo 'cmake_minimum_required(VERSION 3.13)' && echo 'project(hello NONE)' &&
        manual_block CMake; } >CMakeLists.txt
    quietly limit cmake -S . -B cmake-build -G "$generator" || fail "cmake"
    build() { quietly limit cmake --build cmake-build && quietly limit make CC=gcc "$@"; }
    up_to_date() {
        local runs
        runs=$(incdeps_runs)
        limit cmake --build cmake-build >/dev/null 2>&1 && [ "$(incdeps_runs)" = "$runs" ] &&
            limit make -q CC=gcc >/dev/null 2>&1
    }
    clean() { quietly limit cmake --build cmake-build --target clean && rm -f hello ./*.o util/*.o; }
    list_edit() { sed -i "$1" CMakeLists.txt; }
    compiled() { printf '%s.o\n' "$@"; }
    redepended() { echo cmake-build/deps.mk; }
    ignored='^cmake-build/(CMakeFiles/|CMakeCache|Makefile|cmake_install|build.ninja|\.ninja_)'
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
}
if [ -n "$generator" ]; then
    cmake_recipe
    finish "the CMake recipe survives the daily loop with $generator"
    exit 0
fi

# The example's own recipe: the sources in a list, objects beside them.
new_project "GNU make"
contains Makefile "$gnu_recipe" || fail "examples/hello/Makefile does not hold the manual's recipe"
contains "$source_dir/README.md" "$gnu_recipe" || fail "the README does not hold the manual's recipe"
clean() { quietly limit make clean; }
list_edit() { sed -i "$1" Makefile; }
compiled() { printf '%s.o\n' "$@"; }
redepended() { printf '%s.d\n' "$@"; }
daily_loop

# The same with the sources found by $(wildcard ...).
new_project "GNU make, \$(wildcard ...)"
sed -i 's|^SRCS = .*|SRCS = $(wildcard *.c util/*.c)|' Makefile
list_edit() { :; }
daily_loop

# Objects in a folder of their own: the manual's second recipe in the place
# of the first.
new_project "GNU make, objects in a folder"
folder_recipe=$(manual_block "GNU make, objects in a folder")
replace_recipe Makefile "$gnu_recipe" "$folder_recipe"
list_edit() { sed -i "$1" Makefile; }
compiled() { printf 'build/%s.o\n' "$@"; }
redepended() { printf 'build/%s.d\n' "$@"; }
daily_loop

for shell in dash bash; do
    new_project "shell ($shell)"
    consumer '$(SRCS:.c=.d)'
    manual_block shell >deps.sh
    build() { quietly limit "$shell" deps.sh && quietly limit make CC=gcc "$@"; }
    up_to_date() {
        local runs
        runs=$(incdeps_runs)
        limit "$shell" deps.sh && [ "$(incdeps_runs)" = "$runs" ] && limit make -q CC=gcc >/dev/null 2>&1
    }
    unset -f clean
    list_edit() { :; }
    compiled() { printf '%s.o\n' "$@"; }
    redepended() { printf '%s.d\n' "$@"; }
    daily_loop
done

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

finish "the GNU make and shell recipes survive the daily loop; hostile include lines run nothing"
