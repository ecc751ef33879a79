#!/usr/bin/env bash
# The check that the documents give a project before it adopts incdeps (the
# shell block after '<!-- check: headers reached through headers -->', in
# whichever of README.md and doc/*.md holds it), run as printed, with dash and
# bash, on a copy of examples/hello whose headers include headers, one of
# them named with "./". GNU make
# with the example's recipe judges it: for each header touched, the objects
# that reach it (the compiler's -MM) but that make does not rebuild must be
# exactly those the check printed with it. Then, with the headers it printed
# named in the sources, it must print nothing and make must rebuild them all.
# Usage: headers_check_test.sh INCDEPS SOURCE_DIR
set -euo pipefail
incdeps=$(realpath "$1") source_dir=$(realpath "$2")
for tool in make cc gcc dash; do
    command -v "$tool" >/dev/null || { echo "$tool is needed"; exit 77; }
done
. "$(dirname "$0")/make_client_lib.sh"

marker='<!-- check: headers reached through headers -->'
docs=$(cd "$source_dir" && grep -lxF -- "$marker" README.md doc/*.md || true)
[ "$(wc -w <<<"$docs")" = 1 ] || { echo "FAIL: one document must hold the check, not '$docs'"; exit 1; }
check=$(marker=$marker awk '
    $0 == ENVIRON["marker"] { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source_dir/$docs")
[ -n "$check" ] || { echo "FAIL: $docs has no shell block after the check's marker"; exit 1; }

new_project "the check"
# greeting.h includes config.h; util/shout.h includes util/ascii.h, which
# includes config.h; farewell.c includes util/ascii.h on an indented line,
# which the compiler reads and incdeps does not.
printf '#ifndef CONFIG_H\n#define CONFIG_H\n#define LOUD 1\n#endif\n' >config.h
printf '#ifndef UTIL_ASCII_H\n#define UTIL_ASCII_H\n#include "config.h"\n#endif\n' >util/ascii.h
sed -i 's|^#define GREETING_H$|&\n#include "config.h"|' greeting.h
sed -i 's|^#define UTIL_SHOUT_H$|&\n#include "util/ascii.h"|' util/shout.h
sed -i '1i\  #include "util/ascii.h"' farewell.c
# main.c names config.h as "./config.h": one file to make, and to the check.
echo '#include "./config.h"' >>main.c
headers=(config.h util/ascii.h greeting.h farewell.h util/shout.h)

# run_check: what the check prints, the same with dash and bash, into $report.
run_check() {
    local shell got= out
    for shell in dash bash; do
        out=$(limit "$shell" -c "$check" 2>&1) || { fail "the check failed with $shell: $out"; return; }
        [ "$shell" = dash ] || [ "$out" = "$got" ] || fail "dash printed '$got', bash '$out'"
        got=$out
    done
    report=$got
}

# judge REPORT: for each header touched, the objects that reach it and that
# make does not rebuild are those REPORT pairs with it.
build() { quietly limit make CC=gcc "$@"; }
judge() {
    local header reach stale reported deps
    build || { fail "the build failed"; return; }
    for header in "${headers[@]}"; do
        reach=$(for src in *.c util/*.c; do
            deps=$(limit gcc -I. -MM "$src")
            if tr -s ' \\\n' '\n' <<<"$deps" | grep -xF "$header" >/dev/null; then echo "${src%.c}.o"; fi
        done | sort)
        before_change
        touch "$header"
        after_change
        build || { fail "the build after touching $header failed"; return; }
        stale=$(comm -23 <(echo "$reach") <(written | tr ' ' '\n' | grep '\.o$' | sort))
        reported=$(sed -n "s|: $header\$||p" <<<"$1" | sort)
        [ "$stale" = "$reported" ] ||
            fail "touching $header leaves '$(echo $stale)' stale; the check printed '$(echo $reported)'"
    done
}

run_check
want='farewell.o: config.h
farewell.o: util/ascii.h
greeting.o: config.h
main.o: util/ascii.h
util/shout.o: config.h
util/shout.o: util/ascii.h'
[ "$report" = "$want" ] || fail "the check printed '$report', want '$want'"
judge "$report"

# The check's advice taken: each header it printed included by the source.
while IFS=': ' read -r object header; do
    echo "#include \"$header\"" >>"${object%.o}.c"
done <<<"$report"
run_check
[ -z "$report" ] || fail "with the headers named, the check printed '$report'"
judge ""

# Names with blanks, which the compiler escapes and make splits incdeps'
# words at: a source whose name holds one is checked as itself, and a header
# whose name holds one is missed, since make reads two other names.
mkdir blanks "blanks/sp dir"
cd blanks
echo '#include "b.h"' >a.h
: >b.h
: >"sp dir/x.h"
echo '#include "a.h"' >"two words.c"
echo '#include "sp dir/x.h"' >y.c
run_check
want='two words.o: b.h
y.o: sp dir/x.h'
[ "$report" = "$want" ] || fail "with blanks in names, the check printed '$report', want '$want'"
cd ..

finish "the check prints exactly the headers whose change make leaves unbuilt"
