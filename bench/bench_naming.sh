#!/usr/bin/env bash
# The extended rename mode's cost: a copying run over N real books with the default
# rename mask, next to the same run with the naming script that comes with the program.
# Each run is repeated R times; the medians and the cost per book are printed, with the
# machine's load.
# Usage: bench/bench_naming.sh [N] [R] (defaults 1000 and 5).
set -euo pipefail
N=${1:-1000}
R=${2:-5}
source "$(dirname "$0")/corpus.sh"

make_input "$WORK/in" "$N"
copy_program

run_once() {  # extended(0|1) -> seconds
  fresh_run_profile "DoValidation=0
LangDetectMode=0
DoRename=1
DoRenameExtendedMode=$1
RenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN"
  /usr/bin/time -f "%e" -o "$WORK/time" "$WORK/prog/shelvix-cli" run --settings "$WORK/p.ini" >/dev/null 2>&1 || true
  cat "$WORK/time"
}

MASK=(); SCRIPT=()
for ((r = 0; r < R; r++)); do
  MASK+=("$(run_once 0)")
  SCRIPT+=("$(run_once 1)")
done
MASK_S=$(printf '%s\n' "${MASK[@]}" | median)
SCRIPT_S=$(printf '%s\n' "${SCRIPT[@]}" | median)
echo "books: $N, runs: $R each, load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "mask mode:     median ${MASK_S}s (${MASK[*]})"
echo "extended mode: median ${SCRIPT_S}s (${SCRIPT[*]})"
python3 -c "print('extended mode costs %.2f ms per book' % (1000 * ($SCRIPT_S - $MASK_S) / $N))"
