#!/usr/bin/env bash
# The verdicts a new user gets: a run with the default settings (copying, nobody asked)
# over the real books of the shared corpus as they are, from a fresh program folder (a
# newly created reference database). Prints the books per fate, the number of
# letter-case alarms and those lines, and keeps the whole log in LOG when given.
# Usage: bench/corpus_verdicts.sh [LOG]
set -euo pipefail
source "$(dirname "$0")/corpus.sh"
copy_program
rm -f "$WORK/prog/shelvixdata.fdb"
mkdir -p "$WORK/in"
cp "$CORPUS/books/"* "$WORK/in/"
chmod -R u+w "$WORK/in"
fresh_run_profile ""
"$WORK/prog/shelvix-cli" run --settings "$WORK/p.ini" > "$WORK/log.txt" 2>&1 || true
grep -a "^Итог" "$WORK/log.txt"
echo "letter-case alarms: $(grep -ac "регистр" "$WORK/log.txt" || true)"
grep -a "регистр" "$WORK/log.txt" | sed "s#$WORK/##" || true
if [ $# -ge 1 ]; then sed "s#$WORK/##g" "$WORK/log.txt" > "$1"; fi
