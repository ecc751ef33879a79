# Shared by the make client tests, which source it after setting `incdeps` and
# `source_dir`: the recipes of the manual page, a fresh copy of
# examples/hello for each, and the daily loop of a project run through each
# recipe, every step judged by what the real make rebuilds.
#
# incdeps is reached as `incdeps` through PATH, as the recipes name it, by a
# wrapper that counts its runs in $work/incdeps.runs and, once, moves the
# source named in $work/hide out of its way (to $work/hidden), or, given the
# source named in $work/kill, lets incdeps write its first 512 bytes, kills
# it there (SIGXFSZ) and then kills the whole build with it (SIGKILL to the
# process group that the time limit, `limit` below, starts).

work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-make-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/incdeps" <<END
#!/bin/sh
echo x >>"$work/incdeps.runs"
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
chmod +x "$work/bin/incdeps"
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

# The daily loop of a project, through the recipe the caller set up: it
# defines
#   build [ARG...]   runs the build (quietly, unless it fails)
#   up_to_date       whether the build has nothing left to do
#   clean            the recipe's clean, or nothing where it has none
#   list_edit EXPR   a sed expression for the list of sources, where the
#                    recipe keeps one
#   add_rules TEXT   appends make text to the makefile that compiles
#   compiled NAME... what compiling those sources writes
#   redepended NAME... what a change to those sources writes besides
# and the variables absent_lines (the recipe's lines for a header this build
# does not have), generated_lines (for generated headers), generated_users
# (the sources rebuilt when version.h changes) and fail_by (which file's
# change makes the recipe run incdeps on many.c).
daily_loop() {
    rm -f "$work/incdeps.runs"
    build -j8 || fail "the first build, with -j8"
    hello_says goodbye
    up_to_date || fail "not up to date right after the first build"

    # file touched   what the build must write
    check_touch greeting.h "$(expect $(compiled farewell greeting main) hello)"
    check_touch farewell.h "$(expect $(compiled farewell main) hello)"
    check_touch util/shout.h "$(expect $(compiled main util/shout) hello)"
    check_touch greeting.c "$(expect $(compiled greeting) $(redepended greeting) hello)"

    # Sources come and go: added, renamed (mv keeps the file's time), deleted,
    # in the makefile's list and in the folder. Each is judged by what a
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

    # A header that this build never has: without the recipe's lines the
    # build stops or rebuilds something every time; with them, nothing.
    printf '#ifdef _WIN32\n#include "win32.h"\n#endif\n' >>util/shout.c
    if (build && up_to_date) >/dev/null 2>&1; then fail "a header this build lacks cost nothing without the recipe's lines"; fi
    add_rules "$absent_lines"
    build || fail "the build with a header this build lacks"
    up_to_date || fail "a header this build lacks: something is rebuilt every time"
    check_touch util/shout.h "$(expect $(compiled main util/shout) hello)"

    # A failed run of incdeps leaves nothing that a later build trusts:
    # many.c's rules must be whole after a build that ran out of room (a file
    # size limit, its signal ignored: incdeps sees EFBIG, as on a full disk),
    # and after one that found many.c gone for a moment (saved by renaming,
    # being checked out).
    { for _ in $(seq 150); do echo '#include "greeting.h"'; done; echo '#include "farewell.h"'; } >many.c
    list_edit 's|^\(SRCS = .*\)|\1 many.c|;s|^\(set(SOURCES .*\))|\1 many.c)|'
    build || fail "the build with many.c"
    failed_run "on a full disk" on_full_disk build
    failed_run "without its source" without many.c build -j8
    failed_run "killed while it writes" killed_writing build
    failed_run "killed with the whole build while it writes" killed_with_build many.c build
    check_touch farewell.h "$(expect $(compiled bye main many) hello)"

    # A source whose name begins with "-" gets its rules, though the compiler
    # may take it for an option.
    dash_source

    # Generated headers: version.h, which main.c includes, and config.h,
    # which sources reach only through greeting.h.
    echo '#define VERSION 1' >version.in
    echo '#define CONFIG 1' >config.in
    echo '#include "version.h"' >>main.c
    sed -i 's|^#define GREETING_H$|&\n#include "config.h"|' greeting.h
    add_rules "$(printf '%s\n' 'version.h: version.in' '	cp version.in version.h' \
        'config.h: config.in' '	cp config.in config.h' "$generated_lines")"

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

    # A source moved to another folder, which it leaves without sources.
    step - move_source
    check_touch util/shout.h "$(expect $(compiled main shout) hello)"
}

# failed_run WHAT COMMAND...: after a change that makes the recipe run
# incdeps on many.c, COMMAND's build must run incdeps and fail, and the next
# build succeed.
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
    if [ -e "$work/hidden" ]; then mv "$work/hidden" many.c; fi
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

# dash_source: a source named -dash.c, which includes greeting.h, is listed;
# after a build (whose compiler may stop on it) its rule must be there, and
# a later build without it must succeed.
dash_source() {
    printf '#include "greeting.h"\n' >-dash.c
    list_edit 's|^\(SRCS = .*\)|\1 -dash.c|;s|^\(set(SOURCES .*\))|\1 -dash.c)|'
    build >/dev/null 2>&1 || true
    local rules
    rules=$(cat -- $(redepended -dash) $(compiled -dash) 2>/dev/null | grep -- "^$(compiled -dash | head -1):" || true)
    [ "$rules" = "$(compiled -dash | head -1): greeting.h" ] || fail "-dash.c: its rule is '$rules'"
    rm -f -- -dash.c $(compiled -dash) $(redepended -dash)
    list_edit 's| -dash\.c||'
    build || fail "the build after -dash.c was removed"
}

add_source() {
    printf '#include "greeting.h"\nconst char *extra(void) { return GREETING_NAME; }\n' >extra.c
    list_edit 's|^\(SRCS = .*\)|\1 extra.c|;s|^\(set(SOURCES .*\))|\1 extra.c)|'
}
rename_source() {
    mv farewell.c bye.c
    list_edit 's|farewell\.c|bye.c|'
}
delete_source() {
    rm extra.c
    list_edit 's| extra\.c||'
}
move_source() {
    mv util/shout.c shout.c
    list_edit 's|util/shout\.c|shout.c|'
}
add_header() {
    echo '#define EXTRA 1' >extra.h
    echo '#include "extra.h"' >>greeting.c
}
delete_header() {
    rm extra.h
    sed -i '/extra\.h/d' greeting.c
}
