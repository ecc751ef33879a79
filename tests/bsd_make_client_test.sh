#!/usr/bin/env bash
# The BSD make recipes of the manual page, taken from it as it prints them,
# run through a project's daily loop with bmake and gcc (make_client_lib.sh):
# every step is judged by what bmake rebuilds. examples/hello/BSDmakefile must
# hold the recipe word for word.
# Usage: bsd_make_client_test.sh INCDEPS SOURCE_DIR
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2")
command -v bmake >/dev/null && command -v gcc >/dev/null || {
    echo "bmake and gcc are needed"
    exit 77
}
. "$(dirname "$0")/make_client_lib.sh"

bsd_recipe=$(manual_block "BSD make")
absent_lines=$(manual_block "BSD make, headers this build does not have")
generated_lines=$(manual_block "BSD make, generated headers")
# A change to a generated header rebuilds every object.
generated_users="bye greeting main many util/shout"
# incdeps runs with the compiler, so a header change makes it run.
fail_by=farewell.h
whole_seconds=1

bsd_make() { limit bmake -f BSDmakefile CC=gcc "$@"; }
build() { quietly bsd_make "$@"; }
# bmake -q exits with 1 even when the goal is up to date (bmake 20200710), so
# this asks what bmake would run.
up_to_date() { [ -z "$(bsd_make -n 2>&1)" ]; }
clean() { quietly bsd_make clean; }
add_rules() { printf '\n%s\n' "$1" >>BSDmakefile; }
list_edit() { sed -i "$1" BSDmakefile; }
redepended() { :; }

# The example's own recipe: the sources in a list, objects beside them.
new_project "BSD make"
contains BSDmakefile "$bsd_recipe" || fail "examples/hello/BSDmakefile does not hold the manual's recipe"
compiled() { printf '%s.o\n%s.d\n' "$1" "$1"; [ $# -eq 1 ] || compiled "${@:2}"; }
daily_loop

# The same with the sources found by the shell.
new_project "BSD make, sources found by the shell"
sed -i 's|^SRCS = .*|SRCS != ls -- *.c util/*.c 2>/dev/null; true|' BSDmakefile
list_edit() { :; }
daily_loop

# Objects in a folder of their own: the manual's second recipe in the place
# of the first.
new_project "BSD make, objects in a folder"
folder_recipe=$(manual_block "BSD make, objects in a folder")
replace_recipe BSDmakefile "$bsd_recipe" "$folder_recipe"
list_edit() { sed -i "$1" BSDmakefile; }
compiled() { printf 'build/%s.o\nbuild/%s.d\n' "$1" "$1"; [ $# -eq 1 ] || compiled "${@:2}"; }
daily_loop

finish "the BSD make recipes survive the daily loop"
