#!/bin/sh
# incdeps-check: which header edits incdeps' rules would leave unbuilt on a
# project, against the compiler's own -MM -MG, before the project adopts
# incdeps. POSIX sh and awk; installed beside incdeps as incdeps-check.
#
# For each source, the compiler lists the headers its object reaches, the
# source aside; incdeps lists the names of its quoted include lines, which
# make finds as it would with the recipes of doc/recipes.md: the name from
# the directory make runs in, else from each -I directory in turn (vpath).
# Names are compared as paths, './' and 'dir/..' taken out. A pair is a
# header and an object that reaches it; a pair missed, an edit to that
# header that would not rebuild that object.

usage='usage: incdeps-check COMPILER [FLAG...] -- SOURCE...'
case ${1-} in
-h | --help)
    cat <<END
$usage

Runs COMPILER FLAG... -MM -MG on each SOURCE and incdeps on it, from the
directory where make runs, and prints each header and object pair that the
compiler reports and incdeps' rules miss (OBJECT: HEADER), each source the
compiler or incdeps fails on, a summary and a verdict. A -Idir flag stands
for a vpath line for dir. The exit status is 0 when the rules are whole,
1 when they are not, 2 on a usage error. incdeps is the one beside this
script, or \$INCDEPS, or the one in PATH.
END
    exit 0
    ;;
esac
[ $# -ge 3 ] || { echo "$usage" >&2; exit 2; }

here=$(dirname "$0")
if [ -n "${INCDEPS-}" ]; then
    incdeps=$INCDEPS
elif [ -x "$here/incdeps" ]; then
    incdeps=$here/incdeps
else
    incdeps=incdeps
fi
LC_ALL=C
export LC_ALL

tmp=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-check.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
trap 'exit 2' HUP INT TERM

# quote WORD: WORD in single quotes, for eval.
quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }

# shellcheck disable=SC2034 # used through eval, with the flags
compiler=$1
shift
flags=
: >"$tmp/dirs"
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    # The build's own dependency and output flags would write files and
    # change what -MM prints: left out.
    case $1 in
    -MD | -MMD | -MP | -c)
        shift
        continue
        ;;
    -MF | -MT | -MQ | -o)
        shift
        [ $# -gt 0 ] && [ "$1" != -- ] && shift
        continue
        ;;
    -MF?* | -MT?* | -MQ?* | -o?*)
        shift
        continue
        ;;
    esac
    flags="$flags $(quote "$1")"
    case $1 in -I?*) printf '%s\n' "${1#-I}" >>"$tmp/dirs" ;; esac
    shift
done
[ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
shift

# found NAME: the path make finds for NAME, as the recipes' vpath lines have
# it search: NAME itself, else DIR/NAME for the first -I directory that has
# it; NAME when none has it.
found() {
    if [ -e "$1" ]; then
        printf '%s\n' "$1"
        return
    fi
    while IFS= read -r dir; do
        if [ -e "$dir/$1" ]; then
            printf '%s\n' "$dir/$1"
            return
        fi
    done <"$tmp/dirs"
    printf '%s\n' "$1"
}

# first_error FILE: the first line of the compiler's messages that says
# "error", else the first.
first_error() {
    line=$(sed -n '/[Ee]rror/{p;q;}' "$1")
    [ -n "$line" ] || line=$(sed -n 1p "$1")
    printf '%s\n' "$line"
}

# One record a line, fields split by tabs: O OBJECT (a source read), T
# OBJECT HEADER (the compiler's), I OBJECT HEADER (incdeps'), F SOURCE WHY (a
# source left out).
for src; do
    case $src in
    *.*) obj=${src%.*}.o ;;
    *) obj=$src ;;
    esac
    # A name that begins with "-" reaches the compiler as a file by "./";
    # one that begins with "@" does not: GCC passes its base name on to
    # itself, which reads it as a file of options, whatever the path.
    case $src in
    @* | */@*)
        printf 'F\t%s\tnot given to the compiler, which reads a file name that begins with "@" as a file of options\n' "$src"
        continue
        ;;
    -*) file=./$src ;;
    *) file=$src ;;
    esac
    if ! eval "\"\$compiler\" $flags -MM -MG -MT incdeps-check \"\$file\"" >"$tmp/mm" 2>"$tmp/err"; then
        printf 'F\t%s\tthe compiler failed on it: %s\n' "$src" "$(first_error "$tmp/err")"
        continue
    fi
    if ! "$incdeps" -- "$src" >"$tmp/rules" 2>"$tmp/err"; then
        printf 'F\t%s\tincdeps failed on it: %s\n' "$src" "$(sed -n 1p "$tmp/err")"
        continue
    fi
    printf 'O\t%s\n' "$obj"
    # The compiler writes '\ ' for a blank in a name, '\#' for '#' and '$$'
    # for '$', and continues a long line with '\'.
    obj=$obj awk '
        BEGIN { obj = ENVIRON["obj"] }
        { text = text $0 "\n" }
        END {
            gsub(/\\\n/, " ", text); sub(/^[^:]*:/, "", text)
            gsub(/\\ /, "\001", text); gsub(/\\#/, "#", text); gsub(/\$\$/, "$", text)
            n = split(text, word, /[ \t\n]+/)
            first = 1
            for (i = 1; i <= n; i++) {
                if (word[i] == "") continue
                gsub(/\001/, " ", word[i])
                if (first) { first = 0; continue }    # the source itself
                printf "T\t%s\t%s\n", obj, word[i]
            }
        }' "$tmp/mm"
    # The rule is the third line, 'OBJECT: NAME...'; an include name holds
    # no blank, and '$' is written '$$'.
    obj=$obj awk 'NR == 3 {
            obj = ENVIRON["obj"]; gsub(/\$/, "$$", obj); rest = substr($0, length(obj) + 2)
            n = split(rest, name, / +/)
            for (i = 1; i <= n; i++) if (name[i] != "") { gsub(/\$\$/, "$", name[i]); print name[i] }
        }' "$tmp/rules" |
        while IFS= read -r name; do
            printf 'I\t%s\t%s\n' "$obj" "$(found "$name")"
        done
done >"$tmp/records"

awk -F '\t' '
    # normal(PATH): PATH without "." components, each "dir/.." taken out.
    function normal(path,    part, n, i, out, k, kept) {
        n = split(path, part, "/")
        k = 0
        for (i = 1; i <= n; i++) {
            if (part[i] == "." || (part[i] == "" && i > 1)) continue
            if (part[i] == ".." && k > 0 && kept[k] != ".." && kept[k] != "") { k--; continue }
            kept[++k] = part[i]
        }
        out = ""
        for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") kept[i]
        return out == "" ? "." : out
    }
    $1 == "T" {
        if (!(($2, normal($3)) in truth)) {
            truth[$2, normal($3)] = 1
            pairs++
            pair_obj[pairs] = $2; pair_header[pairs] = normal($3)
        }
    }
    $1 == "O" && !($2 in objects) { objects[$2] = 1; nobjects++ }
    $1 == "I" { listed[$2, normal($3)] = 1 }
    $1 == "F" { left++; print $2 ": " $3 }
    END {
        for (i = 1; i <= pairs; i++) {
            o = pair_obj[i]; h = pair_header[i]
            if ((o, h) in listed) continue
            print o ": " h
            missed++
            if (!(o in hit)) { hit[o] = 1; affected++ }
            if (!(h in by_header)) order[++nheaders] = h
            by_header[h]++
        }
        # The headers missed most, by how many objects miss them.
        for (i = 1; i <= nheaders; i++) {
            for (j = i + 1; j <= nheaders; j++) {
                if (by_header[order[j]] > by_header[order[i]] ||
                    (by_header[order[j]] == by_header[order[i]] && order[j] < order[i])) {
                    t = order[i]; order[i] = order[j]; order[j] = t
                }
            }
        }
        most = ""
        for (i = 1; i <= nheaders && i <= 5; i++)
            most = most (i > 1 ? ", " : "") order[i] " (" by_header[order[i]] ")"
        printf "summary: %d of %d pairs (header, object that reaches it) missed, %d of %d objects affected", missed, pairs, affected, nobjects
        if (left) printf ", %d source%s left out", left, left == 1 ? "" : "s"
        if (missed) printf "; headers missed most: %s", most
        printf "\n"
        if (missed) {
            name = ""
            for (i = 1; i <= nheaders && i <= 5; i++)
                name = name (i == 1 ? "" : i == nheaders ? " and " : ", ") order[i]
            if (nheaders > 5) name = name " and " nheaders - 5 " more"
            printf "verdict: not whole: name %s in the sources of the objects that miss %s, or use the compiler'"'"'s -MMD -MP\n", name, nheaders == 1 ? "it" : "them"
        } else if (left) {
            printf "verdict: whole for the sources that were read; %d left out\n", left
        } else {
            printf "verdict: whole: every header edit the compiler sees rebuilds the objects it reaches\n"
        }
        exit missed || left ? 1 : 0
    }' "$tmp/records"
