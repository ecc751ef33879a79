# Shared by the make client tests, which source it after setting `incdeps` and
# `source_dir`: the recipes of the manual page and of doc/recipes.md, a fresh
# copy of examples/hello for each, the daily loop of a project run through
# each recipe, every step judged by what the real make rebuilds, and the
# recipe run on sources named with every byte the shell reads specially.
#
# incdeps is reached as `incdeps` through PATH, as the recipes name it, by a
# wrapper that counts its runs in $work/incdeps.runs, keeps the arguments
# after its `--` in $work/incdeps.args (each ended by a NUL), the file it
# writes (its -o, or the file its standard output is) in $work/temporaries
# and, once, moves
# the source named in $work/hide out of its way (to $work/hidden), or, given
# the source named in $work/kill, lets incdeps write its first 512 bytes,
# kills it there (SIGXFSZ) and then kills the whole build with it (SIGKILL to
# the process group that the time limit, `limit` below, starts). Beside it,
# `pwned` writes $work/pwned.ran: the command that a name holding it would
# run if the shell read the name, and `mv` adds the file it moves to
# $work/temporaries: the recipes write their temporary files with incdeps
# and sed, and put them in place with mv.

work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-make-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/incdeps" <<END
#!/bin/sh
echo x >>"$work/incdeps.runs"
sources= output=
for arg; do
    if [ -n "\$sources" ]; then printf '%s\0' "\$arg" >>"$work/incdeps.args"; fi
    if [ "\$output" = next ]; then output=\$arg; fi
    if [ -z "\$sources" ] && [ "\$arg" = -o ]; then output=next; fi
    if [ "\$arg" = -- ]; then sources=1; fi
done
if [ -n "\$output" ]; then
    printf '%s\0' "\$output" >>"$work/temporaries"
elif [ -f /proc/\$\$/fd/1 ]; then
    output=\$(readlink /proc/\$\$/fd/1)
    printf '%s\0' "\$output" >>"$work/temporaries"
fi
if [ -f "$work/hide" ]; then
    mv "\$(cat "$work/hide")" "$work/hidden"
    rm "$work/hide"
fi
if [ -f "$work/kill" ]; then
    case " \$* " in
    *" \$(cat "$work/kill") "*)
        rm "$work/kill"
        (trap - XFSZ; ulimit -f 1; exec "$incdeps" "\$@")
        kill -KILL 0
        ;;
    esac
fi
exec "$incdeps" "\$@"
END
printf '#!/bin/sh\necho "$0 $*" >>"%s/pwned.ran"\n' "$work" >"$work/bin/pwned"
cat >"$work/bin/mv" <<END
#!/bin/sh
for arg; do
    case \$arg in
    -f | --) ;;
    *) printf '%s\0' "\$arg" >>"$work/temporaries"; break ;;
    esac
done
exec $(command -v mv) "\$@"
END
chmod +x "$work/bin/incdeps" "$work/bin/pwned" "$work/bin/mv"
export PATH="$work/bin:$PATH"

failures=0
fail() {
    echo "FAIL: $recipe: $*"
    failures=$((failures + 1))
}
finish() {
    [ "$failures" -eq 0 ] || exit 1
    echo "$1"
}

# Every make, cmake and shell the tests start ends within two minutes.
limit() { timeout 120 "$@"; }

# manual_block NAME: the literal block that follows the comment
# '.\" recipe: NAME' in the manual page, as the manual prints it.
manual_block() {
    local block
    block=$(marker=".\\\" recipe: $1" awk '
        $0 == ENVIRON["marker"] { found = 1; next }
        found && /^\.Bd -literal/ { inside = 1; next }
        inside && /^\.Ed$/ { exit }
        inside { gsub(/\\&/, ""); gsub(/\\e/, "\\"); print }' "$source_dir/doc/incdeps.1")
    [ -n "$block" ] || { echo "FAIL: the manual has no recipe '$1'" >&2; return 1; }
    printf '%s\n' "$block"
}

# doc_block NAME: the fenced block that follows the line
# '<!-- recipe: NAME -->' in doc/recipes.md, as the page prints it.
doc_block() {
    local block
    block=$(marker="<!-- recipe: $1 -->" awk '
        $0 == ENVIRON["marker"] { found = 1; next }
        found && /^```/ { if (inside) exit; inside = 1; next }
        inside { print }' "$source_dir/doc/recipes.md")
    [ -n "$block" ] || { echo "FAIL: doc/recipes.md has no recipe '$1'" >&2; return 1; }
    printf '%s\n' "$block"
}

# contains FILE TEXT: whether FILE holds TEXT as whole lines, verbatim.
contains() { python3 -c 'import sys; sys.exit(sys.argv[2] + "\n" not in open(sys.argv[1]).read())' "$1" "$2"; }

# new_project NAME: a fresh copy of examples/hello in $work/NAME, entered,
# and `recipe` set to NAME for the messages.
new_project() {
    recipe=$1
    cp -R "$source_dir/examples/hello" "$work/$1"
    cd "$work/$1" || return
    rm -f hello ./*.o ./*.d util/*.o util/*.d
}

# replace_recipe FILE OLD NEW: the recipe OLD in FILE becomes NEW.
replace_recipe() {
    python3 -c 'import sys; p, a, b = sys.argv[1:]; s = open(p).read(); open(p, "w").write(s.replace(a, b))' \
        "$1" "$2" "$3"
    contains "$1" "$3" || fail "the recipe was not replaced in $1"
}

incdeps_runs() { if [ -f "$work/incdeps.runs" ]; then wc -l <"$work/incdeps.runs"; else echo 0; fi; }

# quietly COMMAND...: runs COMMAND with its output in $work/build.log, shown
# only when it fails.
quietly() { "$@" >"$work/build.log" 2>&1 || { cat "$work/build.log"; return 1; }; }

# expect WORD...: the words sorted, each once, each followed by a blank.
expect() { printf '%s\n' "$@" | sort -u | tr '\n' ' '; }

# The files a build wrote: newer than $work/acted, minus what `ignored`
# matches (a recipe's own bookkeeping).
ignored='^$'
written() {
    find . -type f -newer "$work/acted" | sed 's|^\./||' | { grep -Ev "$ignored" || true; } |
        sort | tr '\n' ' '
}

# Time. BSD make compares whole seconds: for it (whole_seconds=1), each step
# first dates every file back to one old time, and then what the step changed
# an hour later. Other makes see the real clock, as Ninja needs (it keeps the
# time at which it wrote each output); there a step only waits a moment
# between changes and build.
whole_seconds=0
old=946684800  # 2000-01-01
before_change() {
    if [ "$whole_seconds" = 1 ]; then
        find . -exec touch -h -d "@$old" {} +
        touch -d "@$((old + 1))" "$work/acted"
    else
        sleep 0.05
    fi
}
after_change() {
    if [ "$whole_seconds" = 1 ]; then
        find . -newer "$work/acted" -exec touch -h -d "@$((old + 3600))" {} +
        touch -d "@$((old + 3600))" "$work/acted"
    else
        sleep 0.05
        touch "$work/acted"
        sleep 0.05
    fi
}

# step WANT ACTION...: runs ACTION, builds, and compares the files the build
# wrote with WANT. A WANT of '-' checks only that the build succeeds and
# leaves nothing to do.
step() {
    local want=$1 got
    shift
    before_change
    "$@"
    after_change
    build || { fail "$*: the build failed"; return; }
    if [ "$want" != - ]; then
        got=$(written)
        [ "$got" = "$want" ] || fail "$*: wrote '$got', want '$want'"
    fi
    up_to_date || fail "$*: not up to date after the build"
}
check_touch() { step "$2" touch "$1"; }

hello_says() {
    local got
    got=$(limit ./hello) || true
    [ "$got" = "$(printf 'HELLO\nhello says %s' "$1")" ] || fail "hello prints '$got'"
}


# src NAME: the source file of NAME (main, util/shout, extra, ...), NAME.c;
# a caller whose sources have other suffixes defines its own.
src() { printf '%s.c\n' "$1"; }

# The daily loop of a project, through the recipe the caller set up: it
# defines
#   build [ARG...]   runs the build (quietly, unless it fails)
#   up_to_date       whether the build has nothing left to do
#   clean            the recipe's clean, or nothing where it has none
#   list_edit EXPR   a sed expression for the list of sources, where the
#                    recipe keeps one
#   add_rules TEXT   appends make text to the makefile that compiles
#   add_generated TEXT  puts the recipe's lines for generated headers where
#                    it says
#   compiled NAME... what compiling those sources writes
#   redepended NAME... what a change to those sources writes besides
# and the variables generated_lines (the recipe's lines for generated
# headers), generated_users and config_users (the sources rebuilt when
# version.h and config.h change) and fail_by (which file's change makes the
# recipe run incdeps on many's source).
daily_loop() {
    rm -f "$work/incdeps.runs"
    build -j8 || fail "the first build, with -j8"
    hello_says goodbye
    up_to_date || fail "not up to date right after the first build"

    # file touched   what the build must write
    check_touch greeting.h "$(expect $(compiled farewell greeting main) hello)"
    check_touch farewell.h "$(expect $(compiled farewell main) hello)"
    check_touch util/shout.h "$(expect $(compiled main util/shout) hello)"
    check_touch "$(src greeting)" "$(expect $(compiled greeting) $(redepended greeting) hello)"

    # Sources come and go: added, renamed (mv keeps the file's time), deleted,
    # in the makefile's list and in the directory. Each is judged by what a
    # header change rebuilds next.
    step "$(expect $(compiled extra) $(redepended extra) hello)" add_source
    check_touch greeting.h "$(expect $(compiled extra farewell greeting main) hello)"
    step - rename_source
    check_touch farewell.h "$(expect $(compiled bye main) hello)"
    step - delete_source
    check_touch greeting.h "$(expect $(compiled bye greeting main) hello)"

    # A header added and deleted together with its include line.
    step "$(expect $(compiled greeting) $(redepended greeting) hello)" add_header
    check_touch extra.h "$(expect $(compiled greeting) hello)"
    step "$(expect $(compiled greeting) $(redepended greeting) hello)" delete_header
    check_touch greeting.h "$(expect $(compiled bye greeting main) hello)"

    # Headers that this build does not have, with no line of their own: one
    # under #ifdef, a system header included in quotes, and one deleted
    # while an include line under #if still names it. The build goes on, and
    # then rebuilds nothing for them.
    : >gone.h
    step "$(expect $(compiled util/shout) $(redepended util/shout) hello)" add_absent
    step "" rm gone.h
    check_touch util/shout.h "$(expect $(compiled main util/shout) hello)"

    # A failed run of incdeps leaves nothing that a later build trusts:
    # many's rules must be whole after a build that ran out of room (a file
    # size limit, its signal ignored: incdeps sees EFBIG, as on a full disk),
    # and after one that found the source gone for a moment (saved by
    # renaming, being checked out).
    { for _ in $(seq 150); do echo '#include "greeting.h"'; done; echo '#include "farewell.h"'; } >"$(src many)"
    list_edit "$(sources_add "$(src many)")"
    build || fail "the build with $(src many)"
    failed_run "on a full disk" on_full_disk build
    failed_run "without its source" without "$(src many)" build -j8
    failed_run "killed while it writes" killed_writing build
    failed_run "killed with the whole build while it writes" killed_with_build "$(src many)" build
    check_touch farewell.h "$(expect $(compiled bye main many) hello)"

    # Names at the edges get their rules and objects, and links at the
    # temporary names are not written through; a pattern leaves out what
    # it must.
    edge_names
    planted_links
    left_out

    # Generated headers: version.h, which main includes, made by an explicit
    # rule as a project writes one, and config.h, which sources reach only
    # through greeting.h, made by the recipe's lines for generated headers.
    echo '#define VERSION 1' >version.in
    echo '#define CONFIG 1' >config.in
    echo '#include "version.h"' >>"$(src main)"
    sed -i 's|^#define GREETING_H$|&\n#include "config.h"|' greeting.h
    add_rules "$(printf '%s\n' 'version.h: version.in' '	cp version.in version.h')"
    add_generated "$generated_lines"

    # clean, with dependency files that name a header that is gone, runs no
    # incdeps; then the first build of a fresh checkout, in parallel.
    if [ "$(type -t clean)" = function ]; then
        rm util/shout.h
        local runs
        runs=$(incdeps_runs)
        clean || fail "clean, with a header gone"
        [ "$(incdeps_runs)" = "$runs" ] || fail "clean ran incdeps"
        local left
        left=$(ls -d hello $(compiled bye greeting main many util/shout) \
            $(redepended bye greeting main many util/shout) 2>/dev/null || true)
        [ -z "$left" ] || fail "clean left $left"
        cp "$source_dir/examples/hello/util/shout.h" util/
    fi
    rm -f version.h config.h
    build -j8 || fail "the first build of a fresh checkout, with generated headers, with -j8"
    hello_says goodbye
    up_to_date || fail "not up to date after the build with generated headers"
    check_touch version.in "$(expect version.h $(compiled $generated_users) hello)"
    check_touch config.in "$(expect config.h ${config_users:+$(compiled $config_users) hello})"

    # A source moved to another directory, which it leaves without sources.
    step - move_source
    check_touch util/shout.h "$(expect $(compiled main shout) hello)"
}

# sources_add NAME: a sed expression that adds NAME to a list of sources
# (SRCS = ..., or CMake's set(SOURCES ...)); sources_remove NAME takes it out.
sources_add() { printf 's|^\\(SRCS = .*\\)|\\1 %s|;s|^\\(set(SOURCES .*\\))|\\1 %s)|' "$1" "$1"; }
sources_remove() { printf 's| %s||' "$1"; }

# failed_run WHAT COMMAND...: after a change that makes the recipe run
# incdeps on many's source, COMMAND's build must run incdeps and fail, and
# the next build succeed.
failed_run() {
    local what=$1 runs
    shift
    before_change
    touch "$fail_by"
    after_change
    runs=$(incdeps_runs)
    if ("$@") >/dev/null 2>&1; then fail "the build with incdeps failing $what succeeded"; fi
    [ "$(incdeps_runs)" -gt "$runs" ] && [ ! -e "$work/hide" ] || fail "the build $what ran no incdeps"
    rm -f "$work/hide"
    if [ -e "$work/hidden" ]; then mv "$work/hidden" "$(src many)"; fi
    build || fail "the build after incdeps failed $what"
}
on_full_disk() {
    trap '' XFSZ
    ulimit -f 1
    "$@"
}
without() {
    echo "$1" >"$work/hide"
    shift
    "$@"
}
killed_writing() {
    ulimit -f 1
    "$@"
}
killed_with_build() {
    echo "$1" >"$work/kill"
    shift
    "$@"
}

# Names at the edges, each a source that includes greeting.h:
# - names that the compiler and the linker would read as an option or as a
#   file of options: "-", "@" and each pair of them at the start of a name,
#   then at the start of a directory's name, each beside the file that it
#   would read (@-x/x.c names -x/x.c; a file name that begins with "@" is
#   left out, as GCC reads it so wherever it is);
# - file names of 250 to 255 bytes, whose rules files fill a directory
#   entry; and a path of 4000 bytes, whose rules file's path comes within
#   100 bytes of Linux's limit.
# Where the recipe compiles what a pattern finds (by_pattern=1), only the
# names in the project's directory. Added together, the build, linked, must
# write their outputs and nothing else, and an edit to greeting.h rebuild
# their objects; removed, the build must succeed.
by_pattern=0
edge_stems() {
    local first second length
    for second in '' - @; do printf '%s\0' "-${second}x"; done
    for length in 250 251 252 253 254 255; do long_stem "$length" ''; done
    [ "$by_pattern" = 0 ] || return 0
    for first in - @; do
        for second in '' - @; do printf '%s\0' "$first${second}x/x"; done
    done
    long_stem 4000 "$(printf '%0199d/' $(seq 19) | tr 0-9 d)"
}
# long_stem LENGTH DIRECTORY: a stem in DIRECTORY (given with its "/")
# whose source's path is LENGTH bytes long.
long_stem() {
    local stem
    stem=$2$(printf '%0*d' $(($1 - ${#2} - 5)) 0 | tr 0 l)
    while [ "${#stem}" -lt "$1" ]; do
        [ "$(src "$stem" | wc -c)" -ne $(($1 + 1)) ] || { printf '%s\0' "$stem"; return; }
        stem+=l
    done
    fail "no stem makes a source of $1 bytes"
}
edge_names() {
    local stem
    local -a stems=()
    mapfile -d '' stems < <(edge_stems)
    step "$(expect $(compiled "${stems[@]}") $(redepended "${stems[@]}") hello)" add_edge_sources "${stems[@]}"
    hello_says goodbye
    check_touch greeting.h "$(expect $(compiled bye greeting main many "${stems[@]}") hello)"
    for stem in "${stems[@]}"; do
        rm -f -- "$(src "$stem")" $(compiled "$stem") $(redepended "$stem")
        list_edit "$(sources_remove "$(src "$stem")")"
        [ "${stem%%/*}" = "$stem" ] || rm -rf -- "${stem%%/*}"
    done
    build || fail "the build after the names at the edges were removed"
}
add_edge_sources() {
    local stem
    for stem; do
        mkdir -p -- "$(dirname -- "$(src "$stem")")"
        printf '#include "greeting.h"\n' >"$(src "$stem")"
        list_edit "$(sources_add "$(src "$stem")")"
    done
}

# planted_links: the recipe's temporary files, found by a build after
# greeting's source changed (the files that incdeps writes and that mv
# moves), and then, before the same change, at each of them in turn a hard
# link to that source, a symbolic link to a file and one to a file that does
# not exist. Each build must write what it writes without them (so no source
# is emptied and no file written through a link) and leave nothing at the
# temporary name.
planted_links() {
    local temp kind want
    local -a temps=()
    want=$(expect $(compiled greeting) $(redepended greeting) hello)
    rm -f "$work/temporaries"
    check_touch "$(src greeting)" "$want"
    mapfile -d '' temps < <(python3 -c 'import os, sys
here = os.path.realpath(b".")
names = open(sys.argv[1], "rb").read().split(b"\0")[:-1] if os.path.exists(sys.argv[1]) else []
out = sorted({os.path.relpath(os.path.realpath(os.path.join(os.path.dirname(n), b".")) + b"/" + os.path.basename(n), here) for n in names})
sys.stdout.buffer.write(b"".join(n + b"\0" for n in out))' "$work/temporaries")
    [ "${#temps[@]}" -gt 0 ] || fail "found no temporary file"
    for temp in "${temps[@]}"; do
        for kind in hard symbolic dangling; do
            step "$want" plant "$kind" "$temp"
            [ ! -e "$temp" ] && [ ! -L "$temp" ] || fail "a $kind link at $temp: still there after the build"
            rm -f victim victim.new
        done
    done
}
plant() { # KIND FILE
    touch "$(src greeting)"
    case $1 in
    hard) ln -f -- "$(src greeting)" "$2" ;;
    symbolic) echo victim >victim && ln -sf -- "$PWD/victim" "$2" ;;
    dangling) ln -sf -- "$PWD/victim.new" "$2" ;;
    esac
}

# left_out: where the recipe finds its sources by the pattern of
# doc/recipes.md, the names that it must leave out (left_out_stems): none
# may reach the build, and nothing run. Each that begins with "@" has beside
# it the source that GCC would read as options (@x.c, x.c), which the build,
# linked, must compile and nothing else.
left_out_stems() { :; }
left_out() {
    local stem
    local -a stems=() kept=()
    mapfile -d '' stems < <(left_out_stems)
    [ "${#stems[@]}" -gt 0 ] || return 0
    for stem in "${stems[@]}"; do [ "${stem#@}" = "$stem" ] || kept+=("${stem#@}"); done
    rm -f "$work/pwned.ran"
    step "$(expect $(compiled "${kept[@]}") $(redepended "${kept[@]}") hello)" add_left_out "${stems[@]}"
    [ ! -e "$work/pwned.ran" ] || fail "the names left out ran $(tr '\n' ' ' <"$work/pwned.ran")"
    rm -f "$work/pwned.ran"
    for stem in "${stems[@]}"; do
        rm -f -- "$(src "$stem")"
        [ "${stem#@}" != "$stem" ] || continue
        rm -f -- "$(src "$stem" | sed 's/^@//')" $(compiled "${stem#@}") $(redepended "${stem#@}")
        list_edit "$(sources_remove "$(src "$stem" | sed 's/^@//')")"
    done
    build || fail "the build after the names left out were removed"
}
add_left_out() {
    local stem
    for stem; do
        printf '#include "greeting.h"\n' >"$(src "$stem")"
        [ "${stem#@}" != "$stem" ] || continue
        printf '#include "greeting.h"\n' >"$(src "$stem" | sed 's/^@//')"
        list_edit "$(sources_add "$(src "$stem" | sed 's/^@//')")"
    done
}

add_source() {
    printf '#include "greeting.h"\nconst char *extra(void) { return GREETING_NAME; }\n' >"$(src extra)"
    list_edit "$(sources_add "$(src extra)")"
}
rename_source() {
    mv "$(src farewell)" "$(src bye)"
    list_edit "s|$(src farewell)|$(src bye)|"
}
delete_source() {
    rm "$(src extra)"
    list_edit "$(sources_remove "$(src extra)")"
}
move_source() {
    mv "$(src util/shout)" "$(src shout)"
    list_edit "s|$(src util/shout)|$(src shout)|"
}
add_header() {
    echo '#define EXTRA 1' >extra.h
    echo '#include "extra.h"' >>"$(src greeting)"
}
delete_header() {
    rm extra.h
    sed -i '/extra\.h/d' "$(src greeting)"
}
add_absent() {
    printf '%s\n' '#ifdef _WIN32' '#include "win32.h"' '#endif' '#if 0' '#include "gone.h"' '#endif' \
        '#include "stdio.h"' >>"$(src util/shout)"
}

# Sources named with every byte the shell reads specially: the bytes of
# POSIX's Shell Command Language (2.2, Quoting), which shell_bytes_complete
# holds against dash and bash.
shell_bytes=('|' '&' ';' '<' '>' '(' ')' '$' '`' '\' '"' "'" ' ' $'\t' $'\n' '*' '?' '[' ']' '#' '~' '=' '%')

# shell_bytes_complete: every other byte (1 to 255), at the start of a word,
# inside it and at its end, reaches a command as itself in dash and bash.
shell_bytes_complete() {
    local shell out
    python3 - "${shell_bytes[@]}" >"$work/words.sh" <<'PY'
import sys
special = {a.encode() for a in sys.argv[1:]}
out = sys.stdout.buffer
for b in range(1, 256):
    byte = bytes([b])
    if byte not in special:
        for word in (byte + b"x", b"x" + byte + b"x", b"x" + byte):
            out.write(b"printf '%s\\0' " + word + b"\n")
PY
    python3 - "${shell_bytes[@]}" >"$work/words.want" <<'PY'
import sys
special = {a.encode() for a in sys.argv[1:]}
for b in range(1, 256):
    byte = bytes([b])
    if byte not in special:
        sys.stdout.buffer.write(b"".join(w + b"\0" for w in (byte + b"x", b"x" + byte + b"x", b"x" + byte)))
PY
    for shell in dash bash; do
        command -v "$shell" >/dev/null || continue
        (cd "$work" && limit "$shell" words.sh 2>&1) | cmp -s - "$work/words.want" ||
            recipe="the shell's bytes" fail "$shell reads a byte specially that shell_bytes lacks"
    done
}

# hostile_stems: for each byte of shell_bytes, names (without a suffix) that
# hold it at the start, inside and at the end, alone and around `pwned`, the
# command that would then run; each ended by a NUL.
hostile_stems() {
    local b
    for b in "${shell_bytes[@]}"; do
        printf '%s\0' "${b}x" "x${b}x" "x${b}" "${b}pwned${b}x" "x${b}pwned${b}x" "x${b}pwned${b}"
    done
}

# The recipe run on those sources, each of which includes greeting.h. The
# caller defines
#   build_goals GOAL...  builds those goals (the objects) through the recipe
#   goal_of STEM     the object of a stem's source, the goal that builds it
#   outputs STEM     every file the recipe writes for it, each ended by a NUL
#   listed_whole     the sources that make's list holds as one word each,
#                    each ended by a NUL (default: all of them)
#   build_one STEM   the recipe run on that one source, named to make as a
#                    goal, where the recipe can (default: not run)
#   named_whole STEM whether make names that goal as it is (default: yes)
#   list_set STEM... the list of sources set to those, where it is kept by
#                    hand (default: nothing)
#   outputs_one STEM what build_one writes (default: outputs)
#   setup_project    turns a fresh copy of the example into the recipe's
#                    project (default: nothing)
# It proves, judged by the shell, make and the file system:
# 1. with every name there, the build runs no command (no `pwned`) and
#    changes no file but the outputs of the sources, leaving no temporary
#    file; it fails if incdeps refuses one (asked of the binary, one by one);
# 2. with the names that incdeps accepts and make's list holds whole, the
#    build succeeds, incdeps gets each name as it is, and an edit to
#    greeting.h rebuilds exactly their objects: each got its rules;
# 3. each other name, where the recipe can be run on it alone: incdeps gets
#    it as it is and its rules are written if incdeps accepts it, the run
#    fails if incdeps refuses it, and nothing else changes either way.
hostile_names() {
    local stem out status named
    local -a all=() accepted=() whole=() refused=() goals=() every=() unnamed=()
    fresh_copy
    rm -f "$work/pwned.ran" "$work/incdeps.args"
    mapfile -d '' all < <(hostile_stems)
    for stem in "${all[@]}"; do
        printf '#include "greeting.h"\n' >"$(src "$stem")"
        if limit "$incdeps" -- "$(src "$stem")" >/dev/null 2>&1; then
            accepted+=("$stem")
        else
            refused+=("$stem")
        fi
    done
    [ "${#accepted[@]}" -gt 0 ] && [ "${#refused[@]}" -gt 0 ] ||
        fail "incdeps accepts ${#accepted[@]} and refuses ${#refused[@]} of ${#all[@]} names"

    # 1. Every name at once.
    list_set "${all[@]}"
    outputs_of "$work/allowed" main greeting farewell util/shout "${all[@]}"
    for stem in "${all[@]}"; do every+=("$(goal_of "$stem")"); done
    snapshot
    status=0
    build_goals -k -- "${every[@]}" >"$work/build.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || fail "every name: the build succeeded although incdeps refuses $(quoted "${refused[@]}")"
    unchanged "every name"

    # 2. The names incdeps accepts that make's list holds whole, each alone
    # in the example's list (a quote may join the words after it) and then
    # all together, asked again until make's answer stands.
    fresh_copy
    for stem in "${accepted[@]}"; do
        printf '#include "greeting.h"\n' >"$(src "$stem")"
        list_set "$stem"
        mapfile -d '' out < <(listed_whole)
        if in_list "$(src "$stem")" "${out[@]}"; then whole+=("$stem"); fi
        rm -f -- "$(src "$stem")"
    done
    [ "${#whole[@]}" -gt 0 ] || fail "make's list holds none of the names whole"
    # Together: each name kept while the list still holds it and those
    # kept before it whole.
    local -a kept=()
    for stem in "${whole[@]}"; do
        printf '#include "greeting.h"\n' >"$(src "$stem")"
        list_set "${kept[@]}" "$stem"
        mapfile -d '' out < <(listed_whole)
        if all_in_list "${#kept[@]}" "${kept[@]}" "$stem" "${out[@]}"; then
            kept+=("$stem")
        else
            rm -f -- "$(src "$stem")"
        fi
    done
    list_set "${kept[@]}"
    [ "${#kept[@]}" -gt 0 ] || fail "make's list holds none of the names whole together"
    whole=("${kept[@]}")
    echo "$recipe: of ${#all[@]} names, incdeps accepts ${#accepted[@]}; make's list holds ${#whole[@]} of them whole"
    local -A held=()
    local -a split=()
    for stem in "${whole[@]}"; do held["$stem"]=1; done
    for stem in "${accepted[@]}"; do [ -n "${held[$stem]:-}" ] || split+=("$stem"); done
    [ "${#split[@]}" -eq 0 ] || echo "$recipe: make's list does not hold whole $(quoted "${split[@]}")"
    for stem in "${whole[@]}"; do goals+=("$(goal_of "$stem")"); done
    outputs_of "$work/allowed" main greeting farewell util/shout "${whole[@]}"
    outputs_of "$work/wanted" "${whole[@]}"
    rm -f "$work/incdeps.args"
    snapshot
    build_goals -- "${goals[@]}" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log"; fail "the names make holds whole: the build failed"; }
    unchanged "the names make holds whole" "$work/wanted"
    received "the names make holds whole" "${whole[@]}"
    before_change
    touch greeting.h
    after_change
    build_goals -- "${goals[@]}" >"$work/build.log" 2>&1 ||
        { cat "$work/build.log"; fail "the build after greeting.h changed failed"; }
    rebuilt_exactly "${whole[@]}"

    # 3. Each other name alone, where the recipe can be run on one; where
    # make names another file for it, only the goal's own files may change.
    [ "$(type -t build_one)" = function ] || return 0
    local -A is_whole=() is_accepted=()
    for stem in "${whole[@]}"; do is_whole["$stem"]=1; done
    for stem in "${accepted[@]}"; do is_accepted["$stem"]=1; done
    snapshot
    for stem in "${all[@]}"; do
        [ -z "${is_whole[$stem]:-}" ] || continue
        printf '#include "greeting.h"\n' >"$(src "$stem")"
        named=
        if named_whole "$stem"; then named=1; else unnamed+=("$stem"); fi
        printf '%s\0' "$(src "$stem")" >"$work/allowed"
        if [ -z "$named" ] || [ -n "${is_accepted[$stem]:-}" ]; then
            outputs_one "$stem" >>"$work/allowed"
        else
            outputs_one "$stem" | directories_of >>"$work/allowed"
        fi
        rm -f "$work/incdeps.args"
        status=0
        build_one "$stem" >"$work/build.log" 2>&1 || status=$?
        if [ -z "$named" ]; then
            unchanged "$(quoted "$stem") alone" "" --remove
        elif [ -z "${is_accepted[$stem]:-}" ]; then
            [ "$status" -ne 0 ] || fail "$(quoted "$stem") alone: the build succeeded, though incdeps refuses it"
            unchanged "$(quoted "$stem") alone" "" --remove
        else
            [ "$status" -eq 0 ] || { cat "$work/build.log"; fail "$(quoted "$stem") alone: the build failed"; }
            received "$(quoted "$stem") alone" "$stem"
            outputs_one "$stem" >"$work/wanted"
            unchanged "$(quoted "$stem") alone" "$work/wanted" --remove
        fi
    done
    [ "${#unnamed[@]}" -eq 0 ] || echo "$recipe: make names another file for $(quoted "${unnamed[@]}")"
}

# Defaults for the recipes that keep no list by hand, or whose make reads
# every source and goal whole, or that write the same for one source.
list_set() { :; }
outputs_one() { outputs "$1"; }
listed_whole() { local stem; for stem in "${all[@]}"; do printf '%s\0' "$(src "$stem")"; done; }
named_whole() { :; }

# fresh_copy: the project as new_project and the caller's setup_project
# make it, in the same place.
fresh_copy() {
    cd "$work" || return
    rm -rf "${work:?}/$recipe"
    new_project "$recipe"
    setup_project
}
setup_project() { :; }

# outputs_of FILE STEM...: the files the recipe writes for those sources,
# into FILE.
outputs_of() {
    local file=$1 stem
    shift
    for stem; do outputs "$stem"; done >"$file"
}
# directories_of: the directories that hold the names read, each ended by a
# NUL, as they are written.
directories_of() {
    python3 -c 'import os, sys
for name in sys.stdin.buffer.read().split(b"\0")[:-1]:
    while os.path.dirname(name):
        name = os.path.dirname(name)
        sys.stdout.buffer.write(name + b"\0")'
}
# snapshot: the project's state, in $work/before.
snapshot() { python3 "$source_dir/tests/tree_state.py" snapshot "$work/before"; }
# unchanged WHAT [WANTED [--remove]]: since the snapshot, no command ran and
# no file changed but those of $work/allowed; the files of WANTED are there.
# With --remove, the files of $work/allowed that the snapshot lacks are
# removed then.
unchanged() {
    local what=$1
    shift
    python3 "$source_dir/tests/tree_state.py" check "$work/before" "$work/allowed" "$@" \
        >"$work/changed" || fail "$what: $(tr '\n' ' ' <"$work/changed")"
    [ ! -e "$work/pwned.ran" ] || fail "$what: the shell ran $(tr '\n' ' ' <"$work/pwned.ran")"
    rm -f "$work/pwned.ran"
}
# received WHAT STEM...: incdeps got the name of each of those sources, and
# no name that is not a file's.
received() {
    local what=$1 stem
    local -a names=()
    shift
    for stem; do names+=("$(src "$stem")"); done
    python3 - "$work/incdeps.args" "${names[@]}" <<'PY' >"$work/received" || fail "$what: incdeps got $(cat "$work/received")"
import os, sys
got = set(open(sys.argv[1], "rb").read().split(b"\0")[:-1]) if os.path.exists(sys.argv[1]) else set()
want = {os.fsencode(s) for s in sys.argv[2:]}
extra = {g for g in got - want if not os.path.isfile(g)}
print(" ".join(repr(n)[1:] for n in sorted(extra)), "and not", " ".join(repr(n)[1:] for n in sorted(want - got)))
sys.exit(bool(extra or want - got))
PY
}
# rebuilt_exactly STEM...: the build since `acted` wrote those sources'
# objects and nothing else (hello aside).
rebuilt_exactly() {
    local stem
    for stem; do printf '%s\0' "$(goal_of "$stem")"; done >"$work/want"
    python3 - "$work/acted" "$work/want" <<'PY' >"$work/rebuilt" || fail "an edit to greeting.h rebuilt $(cat "$work/rebuilt")"
import os, sys
stamp = os.stat(sys.argv[1]).st_mtime_ns
want = set(open(sys.argv[2], "rb").read().split(b"\0")[:-1])
got = set()
for top, dirs, files in os.walk(b"."):
    dirs[:] = [d for d in dirs if d != b"cmake-build"]
    for f in files:
        p = os.path.relpath(os.path.join(top, f))
        if p.endswith(b".o") and os.stat(p).st_mtime_ns > stamp:
            got.add(p)
print(" ".join(repr(n)[1:] for n in sorted(got - want)), "and not", " ".join(repr(n)[1:] for n in sorted(want - got)))
sys.exit(got != want)
PY
}
# in_list WORD WORD...: whether the first word is among the others.
in_list() {
    local word=$1
    shift
    while [ $# -gt 0 ]; do
        [ "$1" != "$word" ] || return 0
        shift
    done
    return 1
}
# all_in_list N STEM... WORD...: whether the sources of the N+1 stems that
# follow N are all among the words after them.
all_in_list() {
    local n=$(($1 + 1)) stem
    shift
    local -a stems=("${@:1:n}") words=("${@:n+1}")
    for stem in "${stems[@]}"; do in_list "$(src "$stem")" "${words[@]}" || return 1; done
}
# quoted NAME...: names as the shell would write them back.
quoted() { printf '%q ' "$@"; }

# put_pattern TEMPLATE MAKEFILE [PATTERNS]: MAKEFILE's list of sources
# becomes doc/recipes.md's pattern TEMPLATE, with PATTERNS in the place of
# "*.c util/*.c".
put_pattern() {
    local line=${1//'*.c util/*.c'/${3:-*.c util/*.c}}
    [ "$line" != "$1" ] || [ -z "${3:-}" ] || fail "doc/recipes.md's pattern searches no *.c util/*.c"
    python3 -c 'import re, sys
p, line = sys.argv[1:]
s = open(p).read()
open(p, "w").write(re.sub(r"^SRCS = .*$", lambda m: line, s, count=1, flags=re.M))' "$2" "$line"
    contains "$2" "$line" || fail "the pattern was not put in place"
}
