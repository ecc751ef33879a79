#!/usr/bin/env bash
# How many paths of real source trees incdeps refuses, as a source (with -o)
# and as an include name, each refused path with its witness: what a make
# would do with the rule incdeps would have written for it
# (tests/make_database.py), or "no witness" for a refusal in vain.
#   bash bench/refusals.sh [INCDEPS]   (builds incdeps in build/ if none is given)
# The trees: Linux 6.1 (linux-source-6.1), GCC 12 (gcc-12-source), glibc
# (glibc-source) and newlib (newlib-source), Debian's source packages.
# Prints the block refusals of bench/README.md (bench/lib.sh).
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ bmake python3 xz-utils linux-source-6.1 gcc-12-source \
    glibc-source newlib-source
incdeps=$(incdeps_to_judge "$@")
measured=$(measured_line)
# one PATTERN: the first path the pattern matches, or nothing.
one() {
    local found=($1)
    [ -e "${found[0]}" ] && printf '%s\n' "${found[0]}"
    return 0
}
trees=(
    "Linux 6.1=/usr/src/linux-source-6.1.tar.xz"
    "GCC 12=$(one /usr/src/gcc-12/gcc-*.tar.xz)"
    "glibc=$(one /usr/src/glibc/glibc-*.tar.xz)"
    "newlib=$(one /usr/src/newlib/newlib-*.tar.xz)"
)
out=$(python3 "$here/bench/refusals.py" "$incdeps" "${trees[@]}")
grep -v '^|' <<<"$out" | sed '/^$/d'
block_begin refusals
echo "$measured"
echo
grep '^|' <<<"$out"
block_end
