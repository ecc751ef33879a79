#!/usr/bin/env bash
# Builds examples/hello with the real make and gcc in a fresh temporary folder,
# then touches one file at a time and checks that make rebuilds exactly what
# depends on it: the objects whose sources include a touched header, and
# deps.mk (through incdeps) when a source changes.
# Usage: make_client_test.sh INCDEPS SOURCE_DIR
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2")
command -v make >/dev/null && command -v gcc >/dev/null || {
    echo "make and gcc are needed"
    exit 77
}

build() { make CC=gcc INCDEPS="$incdeps" "$@" >"$work/make.log" 2>&1 || { cat "$work/make.log"; return 1; }; }
up_to_date() { make -q CC=gcc INCDEPS="$incdeps" >/dev/null 2>&1; }
what=make
. "$(dirname "$0")/make_client_lib.sh"

build
[ "$(./hello)" = "$(printf 'HELLO\nhello says goodbye')" ] || fail "hello prints $(./hello)"
up_to_date || fail "not up to date right after the first build"

# file touched       what make must write, sorted
check_touch greeting.h   "farewell.o greeting.o hello main.o "
check_touch farewell.h   "farewell.o hello main.o "
check_touch util/shout.h "hello main.o util/shout.o "
check_touch greeting.c   "deps.mk greeting.o hello "
check_touch Makefile     "deps.mk "

# A header whose name holds "$" is not listed: BSD make, and GNU make after
# .SECONDEXPANSION:, read "$$" twice, so no spelling reaches every make as
# that name. Touching it rebuilds nothing; the source's other headers count.
printf '#define COST 1\n' >'cost$.h'
printf '#include "cost$.h"\n' >>farewell.c
check_touch farewell.c "deps.mk farewell.o hello "
grep -qxF 'farewell.o: farewell.h greeting.h' deps.mk || fail "deps.mk: $(grep '^farewell' deps.mk)"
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
grep -qxF 'main.o: greeting.h farewell.h util/shout.h' deps.mk || fail "deps.mk: $(grep '^main' deps.mk)"
grep -qxF 'greeting.o: greeting.h' deps.mk || fail "deps.mk: $(grep '^greeting' deps.mk)"
grep -qxF 'farewell.o: farewell.h greeting.h' deps.mk || fail "deps.mk: $(grep '^farewell' deps.mk)"
grep -qxF 'util/shout.o: util/shout.h' deps.mk || fail "deps.mk: $(grep '^util' deps.mk)"
check_touch util/shout.h "hello main.o util/shout.o "
[ "$(./hello)" = "$(printf 'HELLO\nhello says goodbye')" ] || fail "hello prints $(./hello)"

# BSD make, with its own makefile and .depend, where bmake is installed.
if command -v bmake >/dev/null; then
    bash "$source_dir/tests/bsd_make_client_test.sh" "$incdeps" "$source_dir" || fail "bmake"
else
    echo "bmake is not installed: the BSD make case is skipped"
fi

[ "$failures" -eq 0 ] || exit 1
echo "make rebuilds follow the headers"
