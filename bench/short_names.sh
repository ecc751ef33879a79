#!/usr/bin/env bash
# The short names beyond the suite: every name of up to 3 bytes over the bytes
# make reads specially, in every place, judged by each make's database
# (tests/make_short_names_test.py, whose docstring says how). The suite runs
# names of up to 2 bytes; this is the by-hand pass, an hour or two on two
# cores.
#   bash bench/short_names.sh [INCDEPS]   (builds incdeps in build/ if none is given)
# Set INCDEPS_ACCEPTED_ONLY=1 to judge the accepted names alone (the refusals'
# witnesses are most of the make runs), INCDEPS_LONG_NAMES=1 to add the names
# of 4 and 5 bytes around the stems that matter, INCDEPS_NAME_BYTES=N for
# another length. Prints the block short-names of doc/testing.md.
set -euo pipefail
export LC_ALL=C
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/packages.sh"
. "$here/bench/lib.sh"
install_packages cmake make g++ bmake python3
incdeps=$(incdeps_to_judge "$@")
export INCDEPS_NAME_BYTES=${INCDEPS_NAME_BYTES:-3}
measured=$(measured_line)
status=0
out=$(python3 "$here/tests/make_short_names_test.py" "$incdeps" | tee -a /dev/stderr) || status=$?
block_begin short-names
echo "$measured"
echo
what="Names of up to $INCDEPS_NAME_BYTES bytes"
[ -z "${INCDEPS_LONG_NAMES:-}" ] || what+=", and of 4 and 5 bytes around the stems"
[ -z "${INCDEPS_ACCEPTED_ONLY:-}" ] ||
    what+=", the accepted names alone (the witnesses of the refused ones not looked for)"
printf '%s; status %s.\n' "$what" "$status"
echo
grep '^|' <<<"$out"
echo
grep -E '^[0-9]+ make runs|^[0-9]+ failures|^every ' <<<"$out"
block_end
exit "$status"
