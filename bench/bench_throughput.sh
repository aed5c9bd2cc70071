#!/usr/bin/env bash
# Throughput of a whole run against `xmllint --noout --schema` over the same books, side by
# side in one benchmark: the copying run and the moving run (validation, renaming and
# the first analysis pass on), each round alternating with xmllint so that load on the
# machine hits both alike. Prints the median wall and CPU time of ROUNDS rounds, their
# ratios, the load average before and after, and for LARGE books the time per book and
# the peak memory of one run.
# Usage: bench/bench_throughput.sh [N] [ROUNDS] [LARGE] (defaults 1000 5 20000; LARGE 0
# leaves the large run out).
set -euo pipefail
N=${1:-1000}
ROUNDS=${2:-5}
LARGE=${3:-20000}
source "$(dirname "$0")/corpus.sh"

SETTINGS="DoValidation=1
DoRename=1
DoRenameExtendedMode=0
RenameMask=#AF\\\\#A2\\\\#BN"

prepare() {  # dir count moving
  rm -rf "$1"
  make_input "$1/in" "$2"
  copy_program "$1"
  fresh_run_profile "DoDelInpFiles=$3
$SETTINGS" "$1"
}

timed() {  # file command… -> "wall cpu peakKB" in file
  /usr/bin/time -f "%e %U %S %M" -o "$1.raw" "${@:2}" >/dev/null 2>&1 || true
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$1.raw" >"$1"
}

run_shelvix() {  # count moving tag -> "wall cpu peakKB"
  local dir=$WORK/run-$3
  prepare "$dir" "$1" "$2"
  # The first start creates the reference database: not part of a run.
  if [ ! -d "$WORK/db" ]; then
    "$dir/prog/shelvix-cli" run --settings "$dir/p.ini" >/dev/null 2>&1 <<<"" || true
    mkdir -p "$WORK/db"; cp -r "$dir/prog"/*.fdb "$WORK/db/" 2>/dev/null || true
    prepare "$dir" "$1" "$2"
  fi
  cp -r "$WORK/db"/. "$dir/prog/" 2>/dev/null || true
  timed "$dir/time" "$dir/prog/shelvix-cli" run --settings "$dir/p.ini"
  cat "$dir/time"
}

run_xmllint() {  # count -> "wall cpu peakKB"
  local dir=$WORK/xml
  rm -rf "$dir"; make_input "$dir" "$1"
  timed "$WORK/xml.time" xmllint --noout --schema "$PROGRAM/FictionBook.xsd" "$dir"/*.fb2
  cat "$WORK/xml.time"
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

echo "machine: $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
: >"$WORK/copy"; : >"$WORK/move"; : >"$WORK/lint"
for r in $(seq "$ROUNDS"); do
  run_shelvix "$N" 0 copy >>"$WORK/copy"
  run_xmllint "$N" >>"$WORK/lint"
  run_shelvix "$N" 1 move >>"$WORK/move"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A WALL CPU PEAK
for k in copy move lint; do
  WALL[$k]=$(cut -d' ' -f1 "$WORK/$k" | median)
  CPU[$k]=$(cut -d' ' -f2 "$WORK/$k" | median)
  PEAK[$k]=$(cut -d' ' -f3 "$WORK/$k" | median)
done
echo "books: $N, rounds: $ROUNDS (medians; wall s, CPU s, peak KB)"
printf "%-34s %8s %8s %9s\n" "" wall cpu peakKB
printf "%-34s %8s %8s %9s\n" "xmllint --noout --schema" "${WALL[lint]}" "${CPU[lint]}" "${PEAK[lint]}"
printf "%-34s %8s %8s %9s\n" "shelvix-cli run, copying" "${WALL[copy]}" "${CPU[copy]}" "${PEAK[copy]}"
printf "%-34s %8s %8s %9s\n" "shelvix-cli run, moving" "${WALL[move]}" "${CPU[move]}" "${PEAK[move]}"
python3 - "${WALL[copy]}" "${WALL[move]}" "${WALL[lint]}" "${CPU[copy]}" "${CPU[move]}" "${CPU[lint]}" <<'PY'
import sys
wc, wm, wl, cc, cm, cl = map(float, sys.argv[1:])
print("wall ratio copying %.2f, moving %.2f; CPU per book ratio copying %.2f, moving %.2f"
      % (wc / wl, wm / wl, cc / cl, cm / cl))
PY
if [ "$LARGE" -gt 0 ]; then
  read -r LW LC LP < <(run_shelvix "$LARGE" 0 large)
  python3 - "$LARGE" "$LW" "$LC" "$LP" "$N" "${WALL[copy]}" <<'PY'
import sys
n, w, c, p, small, ws = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6])
print("%d books, copying: %.1f s wall, %.1f s CPU, peak %d KB; per book %.2f ms against %.2f ms at %d (%.0f%%)"
      % (n, w, c, p, 1000 * w / n, 1000 * ws / small, small, 100 * (w / n) / (ws / small) - 100))
PY
fi
