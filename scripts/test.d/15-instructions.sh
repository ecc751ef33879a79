#!/usr/bin/env bash
# The instruction check: on every 16th .c file of the Linux 6.1 tree (Debian's
# linux-source-6.1, 2,001 files, unpacked alone into build-bench/corpus-sample),
# the instructions of a run of this build, counted by callgrind, against those
# of the bare read loop and of release 1.1.0 (built from this repository's
# history: the clone must hold commit b9bc916). Each ratio must stay within
# its bound in bench/instruction_bounds.txt, the benchmark's figure plus a
# small margin, so a change that makes the scan or the work per source slower
# fails here, with the figures. bench/README.md says how the bounds are set.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash bench/instructions.sh --check build-bench/corpus-sample
