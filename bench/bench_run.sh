#!/usr/bin/env bash
# A whole copying run (validation and renaming on) over N real books, side by side with
# `xmllint --noout --schema` over the same files in one process. Prints both times,
# their ratio, and the peak memory of the run for N and for 2N books, so growth with
# the number of books shows. Then the same run with the first analysis pass switched on
# as installed (the default options, language detection included) against one with all
# of its steps off.
# Usage: bench/bench_run.sh [N] (default 1000).
set -euo pipefail
N=${1:-1000}
source "$(dirname "$0")/corpus.sh"

CHECKS_OFF="DoReplEmptyDocAuthor=0
DoCheckDocDate=0
DoEmptyNotValid=0
DoLat2Cyr=0
DoYo2Ye=0
DoCheckDash=0
DoCheckTrim=0
DoWorkDot=0
DoSuspiciousCover=0
DoShowCoverInfo=0
LangDetectMode=0"
CHECKS_ON="LangDetectMode=2"

run_once() {  # count [extra settings] -> prints "seconds peakKB"
  local dir=$WORK/run$1
  rm -rf "$dir"
  make_input "$dir/in" "$1"
  copy_program "$dir"
  fresh_run_profile "DoRename=1
DoRenameExtendedMode=0
RenameMask=#AF\\#A2\\#BN
${2:-LangDetectMode=0}" "$dir"
  /usr/bin/time -f "%e %M" -o "$dir/time" "$dir/prog/shelvix-cli" run --settings "$dir/p.ini" >/dev/null 2>&1 || true
  cat "$dir/time"
}

read -r RUN_S RUN_KB < <(run_once "$N")
INPUT=$WORK/run$N/in
/usr/bin/time -f "%e %M" -o "$WORK/xmllint.time" xmllint --noout --schema "$PROGRAM/FictionBook.xsd" "$INPUT"/*.fb2 >/dev/null 2>&1 || true
read -r XML_S XML_KB <"$WORK/xmllint.time"
read -r RUN2_S RUN2_KB < <(run_once $((2 * N)))

echo "books: $N"
echo "shelvix-cli run (copy, validate, rename): ${RUN_S}s, peak ${RUN_KB} KB"
echo "xmllint --noout --schema:                  ${XML_S}s, peak ${XML_KB} KB"
python3 -c "print('ratio: %.2f' % ($RUN_S / max($XML_S, 0.001)))"
echo "shelvix-cli run with $((2 * N)) books: ${RUN2_S}s, peak ${RUN2_KB} KB"

read -r OFF_S _ < <(run_once "$N" "$CHECKS_OFF")
read -r ON_S _ < <(run_once "$N" "$CHECKS_ON")
echo "first analysis pass off: ${OFF_S}s; on with the default options: ${ON_S}s"
python3 -c "print('analysis pass adds: %.0f%%' % (100 * ($ON_S - $OFF_S) / max($OFF_S, 0.001)))"
