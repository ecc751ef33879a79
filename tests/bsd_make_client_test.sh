#!/usr/bin/env bash
# The make client test's BSD make case (run by make_client_test.sh when bmake
# is installed): builds examples/hello with bmake and its BSDmakefile in the
# classic way, `make depend` writing .depend, which BSD make reads on its own.
# Touching a header must rebuild exactly the objects whose sources include it.
# Usage: bsd_make_client_test.sh INCDEPS SOURCE_DIR
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2")
command -v bmake >/dev/null && command -v gcc >/dev/null || {
    echo "bmake and gcc are needed"
    exit 77
}

bsd_make() { bmake -f BSDmakefile CC=gcc INCDEPS="$incdeps" "$@"; }
build() { bsd_make "$@" >"$work/make.log" 2>&1 || { cat "$work/make.log"; return 1; }; }
# bmake -q exits with 1 even when the goal is up to date (bmake 20200710), so
# this asks what bmake would run.
up_to_date() { [ "$(bsd_make -n 2>&1)" = "\`hello' is up to date." ]; }
what=bmake
. "$(dirname "$0")/make_client_lib.sh"

build depend
[ -f .depend ] || fail "make depend wrote no .depend"
build
[ "$(./hello)" = "$(printf 'HELLO\nhello says goodbye')" ] || fail "hello prints $(./hello)"
up_to_date || fail "not up to date right after the first build"

# file touched       what bmake must write, sorted
check_touch greeting.h   "farewell.o greeting.o hello main.o "
check_touch farewell.h   "farewell.o hello main.o "
check_touch util/shout.h "hello main.o util/shout.o "
check_touch greeting.c   "greeting.o hello "

# A new include line counts once `make depend` has run again.
printf '#include "util/shout.h"\n' >>greeting.c
build depend
grep -qxF 'greeting.o: greeting.h util/shout.h' .depend || fail ".depend: $(grep '^greeting' .depend)"
check_touch util/shout.h "greeting.o hello main.o util/shout.o "

[ "$failures" -eq 0 ] || exit 1
echo "bmake rebuilds follow the headers in .depend"
