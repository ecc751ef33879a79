#!/usr/bin/env bash
# Long source names, judged by make: a source whose path is 249, 250, 251 or
# 4,000 bytes long (252: its last "." is its 251st byte) gets its whole object name as its target, so that GNU
# make and BSD make rebuild the object after its header changes, with the
# rules on standard output and with -o. Skips (77) where make, bmake or cc
# is missing.
#   long_names_test.sh INCDEPS
set -euo pipefail
incdeps=$(realpath "$1")
for tool in make bmake cc; do
    command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-long-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail=0

# A relative path of exactly LENGTH bytes ending in ".c", through
# directories of at most 200 bytes a name.
long_path() {
    local left=$(($1 - 2)) path=""
    while [ "$left" -gt 201 ]; do
        path+=$(printf 'd%.0s' $(seq 199))/
        left=$((left - 200))
    done
    path+=$(printf 'f%.0s' $(seq "$left"))
    printf '%s.c' "$path"
}

for length in ${LENGTHS:-249 250 251 252 4000}; do
    for output in stdout file; do
        for make in make bmake; do
            rm -rf ./*
            src=$(long_path "$length")
            [ "${#src}" -eq "$length" ] || { echo "FAIL: path of ${#src} bytes"; exit 1; }
            mkdir -p "$(dirname "$src")"
            printf '#include "h.h"\nint x = X;\n' >"$src"
            printf '#define X 1\n' >h.h
            if [ "$output" = file ]; then
                "$incdeps" -I. -o deps.mk "$src"
            else
                "$incdeps" -I. "$src" >deps.mk
            fi
            obj=${src%.c}.o
            if [ "$make" = make ]; then
                printf 'all: %s\n%%.o: %%.c\n\tcc -I. -c -o $@ $<\ninclude deps.mk\n' "$obj" >Makefile
            else
                printf 'all: %s\n.c.o:\n\tcc -I. -c -o ${.TARGET} ${.IMPSRC}\n.include "deps.mk"\n' \
                    "$obj" >Makefile
            fi
            what="$make, $length bytes, rules to $output"
            "$make" -s -f Makefile >/dev/null 2>&1 || { echo "FAIL: $what: the first build"; fail=1; }
            [ -f "$obj" ] || { echo "FAIL: $what: no object"; fail=1; continue; }
            touch -d '4 seconds ago' "$src"
            touch -d '2 seconds ago' "$obj"
            printf '#define X 2\n' >h.h
            before=$(stat -c %Y "$obj")
            "$make" -s -f Makefile >/dev/null 2>&1 || { echo "FAIL: $what: the second build"; fail=1; }
            [ "$(stat -c %Y "$obj")" != "$before" ] ||
                { echo "FAIL: $what: the object was not rebuilt after its header changed"; fail=1; }
        done
    done
done
[ "$fail" -eq 0 ] && echo "long_names: every object rebuilt after its header changed"
exit "$fail"
