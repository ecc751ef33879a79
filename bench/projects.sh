#!/usr/bin/env bash
# incdeps in place of the dependency step of three real C projects, Lua 5.4,
# Redis (src/) and git, judged by incdeps-check (src/incdeps-check.sh) against
# the compiler's own -MM -MG with flags close to each project's build: how
# many pairs (header, object that reaches it) there are, how many of them a
# header edit leaves stale under incdeps' rules, how many objects that
# touches and which headers most.
#   bash bench/projects.sh [WORK [INCDEPS]]
# WORK (default /tmp/incdeps-projects) receives the downloads and the
# unpacked trees, and is the only directory written to; INCDEPS defaults to
# one built in build-bench/. The sources are Debian 12's, from its archive,
# each checked against the SHA-256 held below before it is unpacked. Nothing
# in them is run or built: only the compiler's -MM reads them, and incdeps.
#
# For each project, in the directory where its make runs, the check is given
# the project's flags and sources, with -I for each directory that holds
# sources besides: make would find headers included by a bare name there by
# the recipes' vpath line for each -I directory (doc/recipes.md).
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ libbenchmark-dev curl xz-utils

work=${1:-/tmp/incdeps-projects}
mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ $# -ge 2 ]; then
    incdeps=$(realpath "$2")
else
    cmake -S "$here" --preset bench >/dev/null
    cmake --build "$here/build-bench" -j2 --target incdeps >/dev/null
    incdeps=$here/build-bench/incdeps
fi
started=$(date +%s)

# fetch POOL-PATH SHA256 TOP: the orig tarball at POOL-PATH in Debian's
# archive, checked, unpacked into $work/src/TOP (once).
fetch() {
    local file=$work/downloads/${1##*/}
    mkdir -p "$work/downloads" "$work/src"
    if [ ! -e "$work/src/$3/.unpacked" ]; then
        [ -e "$file" ] || curl -sSfL --max-time 600 -o "$file.part" "http://deb.debian.org/debian/pool/main/$1"
        [ -e "$file" ] || mv "$file.part" "$file"
        echo "$2  $file" | sha256sum -c --quiet - || { rm -f "$file"; exit 1; }
        rm -rf "${work:?}/src/$3"
        tar -xf "$file" -C "$work/src" --no-same-owner --no-same-permissions
        touch "$work/src/$3/.unpacked"
    fi
}

# Each project sets `top` (its unpacked directory), `make_dir` (where its make
# runs, relative to top), `flags` (the compiler's, for -MM) and `sources`
# (relative to make_dir).
project_lua() {
    fetch l/lua5.4/lua5.4_5.4.4.orig.tar.gz \
        164c7849653b80ae67bec4b7473b884bf5cc8d2dca05653475ec2ed27b9ebf61 lua-5.4.4
    top=lua-5.4.4 make_dir=src
    # src/Makefile, `make linux`.
    flags=(-std=gnu99 -DLUA_COMPAT_5_3 -DLUA_USE_LINUX)
    mapfile -t sources < <(cd "$work/src/$top/$make_dir" && printf '%s\n' *.c)
}
project_redis() {
    fetch r/redis/redis_7.0.15.orig.tar.gz \
        4b1dc4ee6d622a09fff9c6777191209750fb5e5a725ef78ea012d6eef4c22982 redis-7.0.15
    top=redis-7.0.15 make_dir=src
    # src/Makefile on Linux with GCC 12, no TLS, no systemd, and MALLOC=libc:
    # jemalloc's headers come from its configure, which is not run here.
    flags=(-std=c11 -pedantic -DREDIS_STATIC= -I../deps/hiredis -I../deps/linenoise
        -I../deps/lua/src -I../deps/hdr_histogram)
    # ALL_SOURCES: the objects of the server, the client and the benchmark.
    mapfile -t sources < <(sed -n 's/^REDIS_\(SERVER\|CLI\|BENCHMARK\)_OBJ=//p' "$work/src/$top/$make_dir/Makefile" |
        tr ' ' '\n' | sed -n 's/\.o$/.c/p' | sort -u)
}
project_git() {
    fetch g/git/git_2.39.5.orig.tar.xz \
        c58da92c378df4a986ca33266897a7397e86c22ee266a284d8c2432c39066b59 git-2.39.5
    top=git-2.39.5 make_dir=.
    # The Makefile with config.mak.uname's Linux settings and its default
    # SHA-1 and SHA-256 code.
    flags=(-I. -DHAVE_ALLOCA_H -DHAVE_PATHS_H -DHAVE_DEV_TTY -DHAVE_CLOCK_GETTIME
        -DHAVE_CLOCK_MONOTONIC -DHAVE_SYNC_FILE_RANGE -DHAVE_GETDELIM -DHAVE_SYSINFO
        -DFREAD_READS_DIRECTORIES -DNO_STRLCPY -DHAVE_PLATFORM_PROCINFO -DSUPPORTS_SIMPLE_IPC
        -DSHA1_DC -DSHA1DC_NO_STANDARD_INCLUDES -DSHA1DC_INIT_SAFE_HASH_DEFAULT=0
        '-DSHA1DC_CUSTOM_INCLUDE_SHA1_C="cache.h"' '-DSHA1DC_CUSTOM_INCLUDE_UBC_CHECK_C="git-compat-util.h"'
        -DSHA256_BLK)
    # OBJECTS: the Makefile's unconditional lists, the test helpers, and what
    # Linux and the default SHA code add.
    mapfile -t sources < <({
        sed -n 's/^\(LIB\|BUILTIN\|XDIFF\|REFTABLE\|REFTABLE_TEST\|PROGRAM\|GIT\|SCALAR\|FUZZ\)_OBJS += \(.*\.o\)$/\2/p' \
            "$work/src/$top/Makefile"
        sed -n 's|^TEST_BUILTINS_OBJS += \(.*\.o\)$|t/helper/\1|p' "$work/src/$top/Makefile"
        echo t/helper/test-fake-ssh.o t/helper/test-tool.o http.o http-walker.o http-fetch.o \
            http-push.o remote-curl.o compat/linux/procinfo.o compat/strlcpy.o unix-socket.o \
            unix-stream-server.o compat/simple-ipc/ipc-shared.o compat/simple-ipc/ipc-unix-socket.o \
            sha1dc_git.o sha1dc/sha1.o sha1dc/ubc_check.o sha256/block/sha256.o
    } | tr ' ' '\n' | sed -n 's/\.o$/.c/p' | sort -u)
}

# thousands N: N with a comma between each group of three digits.
thousands() { sed -E ':a; s/([0-9])([0-9]{3})($|,)/\1,\2\3/; ta' <<<"$1"; }

# measure PROJECT TITLE: incdeps-check on the project, its output in
# $work/PROJECT/check.txt, and one row of each table.
measure() {
    local project=$1 title=$2 out=$work/$1 dir summary status=0
    "project_$project"
    dir=$work/src/$top/$make_dir
    mkdir -p "$out"
    [ "${#sources[@]}" -gt 0 ] || { echo "$project: no sources"; exit 1; }
    local -a source_dirs
    mapfile -t source_dirs < <(printf '%s\n' "${sources[@]}" | sed -n 's|/[^/]*$||p' | awk '!seen[$0]++')
    (cd "$dir" && INCDEPS=$incdeps timeout 3600 sh "$here/src/incdeps-check.sh" gcc "${flags[@]}" \
        "${source_dirs[@]/#/-I}" -- "${sources[@]}") >"$out/check.txt" || status=$?
    [ "$status" -le 1 ] || { cat "$out/check.txt"; echo "$project: incdeps-check failed"; exit 1; }
    summary=$(sed -n 's/^summary: //p' "$out/check.txt")
    local missed pairs affected objects left most
    read -r missed pairs affected objects left < <(sed -E 's/^([0-9]+) of ([0-9]+) pairs .* missed, ([0-9]+) of ([0-9]+) objects affected(, ([0-9]+) sources? left out)?.*/\1 \2 \3 \4 \6/' <<<"$summary")
    most=$(sed -n 's/.*; headers missed most: //p' <<<"$summary" | awk -F ', ' '{print $1 (NF > 1 ? ", " $2 : "") (NF > 2 ? ", " $3 : "")}')
    printf '| %s | %s | %s | %s (%d %%) | %s | %s | %s |\n' "$title" "$(thousands "$objects")" \
        "$(thousands "$pairs")" "$(thousands "$missed")" $((100 * missed / (pairs > 0 ? pairs : 1))) \
        "$(thousands "$affected")" "${most:--}" "${left:-0}"
    printf '| %s | %s | %s | %s (%d %%) | %s |\n' "$title" "$(thousands "$objects")" "$(thousands "$pairs")" \
        "$(thousands "$missed")" $((100 * missed / (pairs > 0 ? pairs : 1))) "$(sed 's/ ([0-9]*).*//' <<<"${most:--}")" \
        >"$out/summary.txt"
    echo "- $title: in $(realpath --relative-to="$work/src" "$dir"), incdeps-check gcc ${flags[*]}${source_dirs[*]/#/ -I} -- (${#sources[@]} sources)" >"$out/setup.txt"
    printf -- '- %s: %s\n' "$title" "$(sed -n 's/^verdict: //p' "$out/check.txt")" >"$out/verdict.txt"
}

block_begin projects
measured_line
echo "GNU make $(make --version | sed -n '1s/^GNU Make //p'), $(gcc --version | sed -n 1p), sources from Debian 12."
echo
echo '| project | objects | pairs | missed by incdeps | objects affected | headers missed most (objects that miss them) | sources left out |'
echo '|---|---:|---:|---:|---:|---|---:|'
measure lua "Lua 5.4.4"
measure redis "Redis 7.0.15 \`src/\`"
measure git "git 2.39.5"
echo
echo "How each was checked:"
echo
cat "$work"/{lua,redis,git}/setup.txt
echo
echo "The verdicts:"
echo
cat "$work"/{lua,redis,git}/verdict.txt
echo
echo "The run took $(($(date +%s) - started)) s, the downloads included."
block_end

# The same in short, for the README and doc/real-projects.md.
block_begin projects-summary
echo '| project | objects | pairs (header, object that reaches it) | missed by incdeps | header missed most |'
echo '|---|---:|---:|---:|---|'
cat "$work"/{lua,redis,git}/summary.txt
block_end
