#!/usr/bin/env bash
# The README's first command and its example, as a newcomer meets them:
# scripts/example.sh must build incdeps and the example project and run it,
# and the README's example command must write exactly the file the README
# shows, which the manual shows too.
set -euo pipefail
cd "$(dirname "$0")/../.."

out=$(bash scripts/example.sh)
echo "$out"
[ "$(tail -n 2 <<<"$out")" = "$(printf 'HELLO\nhello says goodbye')" ] ||
    { echo "scripts/example.sh did not end with what hello prints"; exit 1; }

# The README's example: its sources as it describes them, its command, and
# the block after "writes:".
work=$(mktemp -d "${TMPDIR:-/tmp}/incdeps-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '#include "a.h"\n#include <stdio.h>\n' >"$work/a.c"
printf '#include "b.h"\n#include "a.h"\n' >"$work/b.c"
command=$(sed -n 's/.*`\(incdeps -I\. -o deps\.mk a\.c b\.c\)` writes:$/\1/p' README.md)
[ -n "$command" ] || { echo "README.md: the example's command is not where it was"; exit 1; }
shown=$(awk '/`incdeps -I\. -o deps\.mk a\.c b\.c` writes:$/ {found = 1; next}
             found && /^```make$/ {inside = 1; next}
             inside && /^```$/ {exit}
             inside {print}' README.md)
(cd "$work" && PATH="$OLDPWD/build-example:$PATH" $command)
# The manual shows the same example, in its EXAMPLES.
manual=$(awk '/^\.Dl \$ incdeps -I\. -o deps\.mk a\.c b\.c$/ {found = 1; next}
              found && /^\.Bd -literal/ {inside = 1; next}
              inside && /^\.Ed$/ {exit}
              inside {print}' doc/incdeps.1)
for doc in README.md doc/incdeps.1; do
    want=$shown
    [ "$doc" = README.md ] || want=$manual
    if [ "$(cat "$work/deps.mk")" != "$want" ]; then
        echo "$doc shows:"
        echo "$want"
        echo "incdeps writes:"
        cat "$work/deps.mk"
        exit 1
    fi
done
echo "the example writes what the README and the manual show"
