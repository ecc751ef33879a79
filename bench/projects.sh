#!/usr/bin/env bash
# incdeps in place of the dependency step of three real C projects, Lua 5.4,
# Redis (src/) and git, set up as the README and the manual say, against the
# compiler's own -MM with flags close to each project's build: how many pairs
# (header, object that reaches it) there are, how many of them a header edit
# leaves stale under incdeps' rules, and how many objects those rules rebuild
# for a header they do not reach.
#   bash bench/projects.sh [WORK [INCDEPS]]
# WORK (default /tmp/incdeps-projects) receives the downloads and the
# unpacked trees, and is the only folder written to; INCDEPS defaults to one
# built in build-bench/. The sources are Debian 12's, from its archive, each
# checked against the SHA-256 held below before it is unpacked. Nothing in
# them is run or built: only the compiler's -MM reads them, and incdeps.
#
# For each project, in the folder where its make runs:
# - the truth: `gcc FLAGS -MM -MG -MT OBJ SRC` for each source (-MG lists a
#   generated header that is not there, such as Redis's release.h, by the
#   name its include line gives);
# - incdeps: the README's GNU make recipe, as examples/hello/Makefile holds
#   it, with `vpath %.h DIR` for each folder given with -I and each folder
#   that holds sources, as the manual says for headers included by a bare
#   name (a header this build never has is taken as up to date, as the
#   manual's `.INTERMEDIATE` lines make it).
# GNU make judges both: a rule for each object prints its prerequisites as
# make found them ($^, through vpath), and the pairs are compared by the file
# each name reaches.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ libbenchmark-dev curl python3 xz-utils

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

# Each project sets `top` (its unpacked folder), `make_dir` (where its make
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

# A rule that prints each object's prerequisites as make finds them, and a
# rule that takes any other file this build does not have as up to date.
judge_rules='%.o: %.c
	@echo $@ $^
%:: ;'

# measure PROJECT TITLE: the truth and incdeps' rules judged by make, in
# $work/PROJECT/, and one row of the table.
measure() {
    local project=$1 title=$2 out=$work/$1 dir src
    "project_$project"
    dir=$work/src/$top/$make_dir
    mkdir -p "$out"
    rm -f "$out/direct.txt"
    cd "$dir"
    [ "${#sources[@]}" -gt 0 ] || { echo "$project: no sources"; exit 1; }
    local objects=("${sources[@]/%.c/.o}")
    # -H names each header as it is included, a dot for each level: those
    # with one dot are the source's own.
    for src in "${sources[@]}"; do
        [ -f "$src" ] || { echo "$project: $src is missing"; exit 1; }
        timeout 60 gcc "${flags[@]}" -MM -MG -MT "${src%.c}.o" -H "$src" 2>"$out/tree" ||
            { grep -v '^\.\+ ' "$out/tree"; echo "$project: gcc -MM failed on $src"; exit 1; }
        echo "${src%.c}.o $src $(sed -n 's/^\. //p' "$out/tree" | tr '\n' ' ')" >>"$out/direct.txt"
    done >"$out/truth.mk"
    printf '%s\n' 'include $(RULES)' "$judge_rules" >"$out/truth-judge.mk"
    timeout 600 make -r -s -f "$out/truth-judge.mk" RULES="$out/truth.mk" "${objects[@]}" >"$out/truth.txt"

    # vpath for every folder given with -I and every folder that holds
    # sources, but the one make runs in.
    local vpath_dirs
    vpath_dirs=$({ printf '%s\n' "${flags[@]}" | sed -n 's/^-I//p'; printf '%s\n' "${sources[@]}" |
        sed -n 's|/[^/]*$||p'; } | awk '$0 != "." && !seen[$0]++')
    rm -f "${sources[@]/%.c/.d}"
    {
        echo "INCDEPS = $incdeps"
        echo "SRCS = ${sources[*]}"
        printf 'vpath %%.h %s\n' $vpath_dirs
        sed -n '/^OBJS = /,/^endif$/p' "$here/examples/hello/Makefile"
        echo "$judge_rules"
    } >"$out/incdeps-judge.mk"
    grep -q '^include \$(DEPS)$' "$out/incdeps-judge.mk"
    timeout 600 make -r -s -f "$out/incdeps-judge.mk" "${objects[@]}" >"$out/incdeps.txt"
    rm -f "${sources[@]/%.c/.d}"
    cd "$work"
    echo "- $title: make in $(realpath --relative-to="$work/src" "$dir"), vpath %.h" $vpath_dirs >"$out/setup.txt"

    python3 - "$title" "$dir" "$out/truth.txt" "$out/direct.txt" "$out/incdeps.txt" \
        $(printf '%s\n' "${flags[@]}" | sed -n 's/^-I//p') <<'END'
import collections, os, re, sys
title, root, truth_file, direct_file, incdeps_file, *include_dirs = sys.argv[1:]

def where(name):
    """The file a name reaches from the folder make runs in."""
    full = os.path.join(root, name)
    return os.path.realpath(full) if os.path.exists(full) else os.path.normpath(full)

def reached(path):
    """Each object and the files its prerequisites reach, the source left out."""
    found = {}
    for line in open(path):
        obj, source, *names = line.split()
        found[obj] = {where(name) for name in names} - {where(source)}
    return found

truth, direct, listed = reached(truth_file), reached(direct_file), reached(incdeps_file)
assert truth.keys() == listed.keys() == direct.keys(), "make judged other objects"
# -H names a header only where it is first included, and leaves out one that
# is not there (a generated one, which -MG lists as its include line names
# it): the source's own quoted include lines, searched for as the compiler
# does (its folder, then each -I folder), name the rest of its own.
quoted = re.compile(rb'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
for line in open(direct_file):
    obj, source = line.split()[:2]
    for name in quoted.findall(open(os.path.join(root, source), "rb").read()):
        name = name.decode()
        places = [os.path.dirname(source)] + include_dirs
        found = [os.path.join(p, name) for p in places if os.path.exists(os.path.join(root, p, name))]
        direct[obj].add(where(found[0] if found else name))

pairs = missed = missed_inner = extra = inner_objects = 0
by_header = collections.Counter()
notes = []
for obj, reach in sorted(truth.items()):
    lost = reach - listed[obj]
    inner = reach - direct[obj]
    # A listed file that does not exist is one this build never has: it costs
    # no rebuild.
    more = {f for f in listed[obj] - reach if os.path.exists(f)}
    pairs += len(reach)
    missed += len(lost)
    missed_inner += len(lost & inner)
    extra += len(more)
    inner_objects += bool(inner)
    by_header.update(os.path.relpath(h, root) for h in lost)
    notes += [f"{obj}: {os.path.relpath(h, root)} missed, though its source includes it"
              for h in sorted(lost - inner)]
    notes += [f"{obj}: {os.path.relpath(h, root)} rebuilds it, though it does not reach it" for h in sorted(more)]
header, count = min(by_header.items(), key=lambda item: (-item[1], item[0]), default=("-", 0))
print(f"| {title} | {len(truth)} | {pairs:,} | {missed:,} | {missed_inner:,} | {extra:,} | {inner_objects} "
      f"| {header} ({count}) |")
with open(os.path.join(os.path.dirname(truth_file), "notes.txt"), "w") as out:
    out.write("".join(f"- {title}, {note}\n" for note in notes))
with open(os.path.join(os.path.dirname(truth_file), "summary.txt"), "w") as out:
    out.write(f"| {title} | {len(truth)} | {pairs:,} | {missed:,} ({100 * missed // max(pairs, 1)} %) "
              f"| {header} |\n")
END
}

block_begin projects
measured_line
echo "GNU make $(make --version | sed -n '1s/^GNU Make //p'), sources from Debian 12."
echo
echo '| project | objects | pairs | missed by incdeps | of them reached only through other headers | extra rebuilds | objects that reach a header only through other headers | header missed most (objects that miss it) |'
echo '|---|---:|---:|---:|---:|---:|---:|---|'
measure lua "Lua 5.4.4"
measure redis "Redis 7.0.15 \`src/\`"
measure git "git 2.39.5"
echo
echo "How each was set up:"
echo
cat "$work"/{lua,redis,git}/setup.txt
echo
echo "The pairs missed although the source includes the header, and the extra rebuilds:"
echo
cat "$work"/{lua,redis,git}/notes.txt
echo
echo "The run took $(($(date +%s) - started)) s, the downloads included."
block_end

# The same in short, for the README and doc/real-projects.md.
block_begin projects-summary
echo '| project | objects | pairs (header, object that reaches it) | missed by incdeps | header missed most |'
echo '|---|---:|---:|---:|---|'
cat "$work"/{lua,redis,git}/summary.txt
block_end
