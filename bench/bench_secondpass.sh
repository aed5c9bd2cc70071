#!/usr/bin/env bash
# The cost of the second analysis pass: a copying run (validation, renaming and the first
# pass on) over N real books against a reference database of A generated authors and S
# series, with the comparisons and the letter-case check on (as installed) and with them
# off. Each is repeated R times; the medians of the CPU time (user + system) and of the
# wall time are printed with the machine's load.
# Usage: bench/bench_secondpass.sh [N] [R] [A] [S] (defaults 1000, 5, 500000, 100000).
# The database is built once by bench_refdb (a few minutes) and kept in
# build/bench-db-A-S for later runs.
set -euo pipefail
N=${1:-1000}
R=${2:-5}
AUTHORS=${3:-500000}
SERIES=${4:-100000}
source "$(dirname "$0")/corpus.sh"

DB=${BENCH_DB_DIR:-$ROOT/build/bench-db-$AUTHORS-$SERIES}
mkdir -p "$DB"
"$ROOT/build/bench/bench_refdb" --authors "$AUTHORS" --series "$SERIES" --samples 1 --rounds 1 --db "$DB" >/dev/null

make_input "$WORK/in" "$N"
copy_program
cp "$DB/shelvixdata.fdb" "$WORK/prog/"

SECOND_OFF="DoCheckName=0
DoCheckSeries=0
DoCheckGenres=0
DoCheckISBN=0
DoCorrCyrAuthor_NS=0
DoCorrCyrLang_ANS=0
SpellCheckCaseMode=0"

run_once() {  # extra settings -> prints "cpu wall"
  fresh_run_profile "$1"
  /usr/bin/time -f "%U %S %e" -o "$WORK/time" "$WORK/prog/shelvix-cli" run --settings "$WORK/p.ini" >/dev/null 2>&1 || true
  awk '{printf "%.2f %.2f\n", $1 + $2, $3}' "$WORK/time"
}

OFF=(); ON=()
for ((r = 0; r < R; r++)); do
  OFF+=("$(run_once "$SECOND_OFF")")
  ON+=("$(run_once "")")
done
OFF_CPU=$(printf '%s\n' "${OFF[@]}" | cut -d' ' -f1 | median)
ON_CPU=$(printf '%s\n' "${ON[@]}" | cut -d' ' -f1 | median)
OFF_WALL=$(printf '%s\n' "${OFF[@]}" | cut -d' ' -f2 | median)
ON_WALL=$(printf '%s\n' "${ON[@]}" | cut -d' ' -f2 | median)
echo "books: $N, runs: $R each, reference: $AUTHORS authors, $SERIES series, load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "second pass off: CPU median ${OFF_CPU}s, wall ${OFF_WALL}s"
echo "second pass on:  CPU median ${ON_CPU}s, wall ${ON_WALL}s"
python3 -c "print('the second pass adds %.1f%% CPU time (%.2f ms per book)' % (100 * ($ON_CPU - $OFF_CPU) / $OFF_CPU, 1000 * ($ON_CPU - $OFF_CPU) / $N))"
