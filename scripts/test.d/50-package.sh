#!/usr/bin/env bash
# The manual pages pass mandoc's lint with nothing to say. The .deb and the
# .rpm, made by cpack in build/ after a plain build, pass lintian and rpmlint
# with no error and no warning; each holds the binary, incdeps-check, their
# compressed manual pages, the licence and the change log, whose newest entry
# is the project's version; and the programs unpacked from each run. Nothing is installed: only
# in CI (CI=true) is the .deb also installed with dpkg, run from /usr/bin and
# removed again.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/packages.sh
install_packages cmake make g++ git mandoc dpkg-dev file lintian rpm rpmlint cpio python3

fail() { echo "$*" >&2; exit 1; }

# rpm, rpmbuild and rpmlint open a database in ~/.rpmdb, lintian's spell
# checker writes to ~/.config and lintian leaves files in the temporary
# directory: they get a home and a temporary directory inside the build directory.
export HOME=$PWD/build/package-home TMPDIR=$PWD/build/package-home/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

echo "-- mandoc -T lint -W style doc/incdeps.1 doc/incdeps-check.1"
lint=$(mandoc -T lint -W style doc/incdeps.1 doc/incdeps-check.1 2>&1) || true
[ -z "$lint" ] || fail "$lint"
# The manual promises the messages the tool prints.
page=$(mandoc -T ascii doc/incdeps.1 | sed 's/.\x08//g' | tr -s ' \n' ' ')
# The refusals' messages come from the tool's own table (src/make_names.cpp),
# read as the make tests read it; the manual shows the byte found as C and
# the word as WORD.
mapfile -t refusals < <(python3 -c 'import sys; sys.path.insert(0, "tests")
import make_judges
for m in make_judges.messages():
    print(m.decode().replace("\x27%s\x27", "\x27C\x27").replace("\"%s\"", "\"WORD\""))')
[ ${#refusals[@]} -ge 8 ] || fail "the table of refusals was not found in src/make_names.cpp"
for text in 'usage: incdeps [args] <file(s)>' 'FILE: output file is also a source' \
    'standard output: message' 'NAME: in the target "TARGET", WHY' 'NAME: WHY' "${refusals[@]}"; do
    grep -qF "$text" <<<"$page" || fail "the manual lacks: $text"
done

version=$(sed -n 's/^project(incdeps VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# An entry marked "(unreleased)" at the top is the next release's, in the making.
newest=$(sed -n '/^## .*(unreleased)$/d; /^## /{s/^## \([^ ]*\).*/\1/p;q}' NEWS.md)
[ "$newest" = "$version" ] ||
    fail "NEWS.md's newest entry is '$newest', project() says $version"

# A maintainer's slip in NEWS.md, or a new version in project() before NEWS.md
# has its entry, fails both packages with its own message, and never the build
# or the install: in a copy of the tree, a new version first, then a slip too.
echo "-- a new version, then a slip in NEWS.md, fail the packages only"
slip=$(mktemp -d "$TMPDIR/slip-XXXXXX")
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$slip"
sed -i 's/^project(incdeps VERSION [0-9.]*/project(incdeps VERSION 99.0.0/' "$slip/CMakeLists.txt"
build_and_install() {
    { cmake -S "$slip" -B "$slip/build" --preset example &&
        cmake --build "$slip/build" -j"$(nproc)" &&
        cmake --install "$slip/build" --prefix "$slip/prefix"; } >"$slip/build.log" 2>&1 ||
        { cat "$slip/build.log"; fail "$1 broke the build or the install"; }
}
# packages_fail WHAT MESSAGE: cpack fails for each package, saying MESSAGE.
packages_fail() {
    local generator said
    for generator in DEB RPM; do
        ! (cd "$slip/build" && cpack -G $generator) >"$slip/package.log" 2>&1 ||
            fail "cpack -G $generator made a package despite $1"
        # CMake folds its message at whatever word the length of the path puts there.
        said=$(tr -s ' \n' '  ' <"$slip/package.log")
        [[ $said == *"$2"* ]] ||
            { cat "$slip/package.log"; fail "cpack -G $generator failed on $1 without saying: $2"; }
    done
}
build_and_install "a new version"
packages_fail "a new version" "the newest entry is '$version', the project's version 99.0.0"
# The slip goes into the newest released entry: an entry in the making,
# marked "(unreleased)", is not in the packages.
awk '!done && released && /^- / {sub(/^- /, "* "); done = 1} /^## [0-9.]+ \([0-9]/ {released = 1} {print}' \
    NEWS.md >"$slip/NEWS.md"
build_and_install "a slip in NEWS.md"
packages_fail "a slip in NEWS.md" "neither an entry, an item nor its continuation"
rm -rf "$slip"

# The plain convention, as the README's Install section shows it: a build,
# then cpack in the build directory, which writes the files only the packages
# hold itself.
echo "-- cmake --build build && cd build && cpack -G DEB && cpack -G RPM"
for command in 'cmake --build build && cd build$' 'cpack -G DEB && ' 'cpack -G RPM && '; do
    grep -q "^$command" README.md || fail "README.md no longer shows: ${command%$}"
done
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DINCDEPS_TESTS=OFF
cmake --build build -j"$(nproc)"
rm -rf build/incdeps_*.deb build/incdeps-*.rpm build/package/debian build/package/rpm
(cd build && cpack -G DEB && cpack -G RPM) >build/cpack.log 2>&1 ||
    { cat build/cpack.log; exit 1; }
deb=$(echo build/incdeps_"$version"_*.deb)
rpm=$(echo build/incdeps-"$version"-*.rpm)
[ -f "$deb" ] && [ -f "$rpm" ] || fail "no $deb or no $rpm"

fields=$(dpkg-deb -f "$deb")
for field in "Package: incdeps" "Version: $version" "Section: devel" \
    "Maintainer: incdeps maintainers <incdeps@example.org>"; do
    grep -qxF "$field" <<<"$fields" || fail "$deb lacks $field"
done

echo "-- lintian $deb"
status=0
lint=$(lintian --allow-root "$deb" 2>&1) || status=$?
[ -z "$lint" ] || echo "$lint"
if [ "$status" -ne 0 ] || [[ $'\n'$lint =~ $'\n'[EW]:\  ]]; then
    fail "lintian: status $status"
fi

echo "-- rpmlint $rpm"
status=0
lint=$(rpmlint -c scripts/rpmlint.toml "$rpm" 2>&1) || status=$?
if [ "$status" -ne 0 ] || [[ $lint =~ :\ [EW]:\  ]]; then
    echo "$lint"
    fail "rpmlint: status $status"
fi
grep -E 'packages and .* checked' <<<"$lint"

echo "-- contents"
list=$(dpkg-deb -c "$deb")
for file in ./usr/bin/incdeps ./usr/bin/incdeps-check ./usr/share/man/man1/incdeps.1.gz \
    ./usr/share/man/man1/incdeps-check.1.gz ./usr/share/doc/incdeps/copyright \
    ./usr/share/doc/incdeps/changelog.gz; do
    grep -qE " $file\$" <<<"$list" || fail "$deb lacks $file"
done
list=$(rpm -qlp "$rpm")
for file in /usr/bin/incdeps /usr/bin/incdeps-check /usr/share/man/man1/incdeps.1.gz \
    /usr/share/man/man1/incdeps-check.1.gz /usr/share/doc/incdeps/LICENSE \
    /usr/share/doc/incdeps/NEWS.md; do
    grep -qxF "$file" <<<"$list" || fail "$rpm lacks $file"
done
[ "$(rpm -qLp "$rpm")" = /usr/share/doc/incdeps/LICENSE ] || fail "$rpm marks no licence file"

# Unpacked into a directory of the build, never installed.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/deb"
mkdir "$work/rpm"
rpm2cpio "$rpm" | (cd "$work/rpm" && cpio -idm --quiet)

# BINARY runs on a one-line source and prints its rule.
check_runs() {
    local dir out
    dir=$(mktemp -d "$work/run-XXXXXX")
    printf '#include "a.h"\n' >"$dir/a.c"
    out=$(cd "$dir" && "$1" a.c)
    [ "$out" = "$(printf '# auto-generated by %s - do not edit\n\na.o: a.h' "$1")" ] ||
        fail "$1 printed: $out"
}
# CHECK runs on a source that reaches a header only through another, with
# the incdeps beside it, and finds the pair missed.
check_check_runs() {
    local dir out status=0
    dir=$(mktemp -d "$work/check-XXXXXX")
    printf '#include "b.h"\n' >"$dir/a.h"
    : >"$dir/b.h"
    printf '#include "a.h"\n' >"$dir/a.c"
    out=$(cd "$dir" && env -u INCDEPS PATH=/usr/bin:/bin "$1" cc -I. -- a.c) || status=$?
    [ "$status" -eq 1 ] && [ "${out%%$'\n'*}" = "a.o: b.h" ] || fail "$1: status $status, printed: $out"
}
for root in "$work/deb" "$work/rpm"; do
    check_runs "$root/usr/bin/incdeps"
    check_check_runs "$root/usr/bin/incdeps-check"
    cmp <(gzip -dc "$root/usr/share/man/man1/incdeps.1.gz") doc/incdeps.1
    cmp <(gzip -dc "$root/usr/share/man/man1/incdeps-check.1.gz") doc/incdeps-check.1
done
cmp LICENSE "$work/rpm/usr/share/doc/incdeps/LICENSE"
head=$(gzip -dc "$work/deb/usr/share/doc/incdeps/changelog.gz")
[ "${head%%$'\n'*}" = "incdeps ($version) unstable; urgency=medium" ] ||
    fail "the .deb's changelog begins: ${head%%$'\n'*}"
grep -qxF 'Copyright: 2026 the incdeps authors' "$work/deb/usr/share/doc/incdeps/copyright" ||
    fail "the .deb's copyright file names no holder"
echo "$deb and $rpm: linted, unpacked, ran"

[ "${CI:-}" = true ] || exit 0
echo "-- dpkg -i $deb (CI=true)"
if [ "$(dpkg-query -W -f='${Status}' incdeps 2>/dev/null)" = "install ok installed" ]; then
    fail "a package incdeps is installed already; not touching it"
fi
trap 'dpkg -r incdeps >/dev/null; rm -rf "$work"' EXIT
dpkg -i "$deb"
[ -f /usr/share/man/man1/incdeps.1.gz ] || fail "no /usr/share/man/man1/incdeps.1.gz"
check_runs /usr/bin/incdeps
check_check_runs /usr/bin/incdeps-check
trap 'rm -rf "$work"' EXIT
dpkg -r incdeps
! [ -e /usr/bin/incdeps ] || fail "/usr/bin/incdeps is still there after dpkg -r"
echo "package installed, ran and removed"
