#!/usr/bin/env bash
# The content search over N corpus books with three conditions (a tag path, a tag that
# has to exist, the whole text lower-cased), side by side with `xmllint --noout` parsing
# the same files in one process. Rounds alternate so that load on the machine hits both
# alike; prints the median of each and their ratio, and the machine's load.
# Usage: bench/bench_search.sh [N] [ROUNDS] (default 1000 books, 5 rounds).
set -euo pipefail
N=${1:-1000}
ROUNDS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=${PROGRAM_DIR:-$ROOT/build/program}
CORPUS=${SHELVIX_CORPUS_DIR:-$ROOT/../shared/corpus}
WORK=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT

# Every unpacked book of the corpus, repeated under distinct names.
mapfile -t BOOKS < <(python3 - "$CORPUS/manifest.json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1])):
    if not b["zipped"]:
        print(b["file"])
PY
)
mkdir -p "$WORK/in" "$WORK/found" "$WORK/prog"
i=0
while [ "$i" -lt "$N" ]; do
  f=${BOOKS[$((i % ${#BOOKS[@]}))]}
  cp "$CORPUS/books/$f" "$WORK/in/$(printf '%05d' "$i")_$f"
  i=$((i + 1))
done
cp -r "$PROGRAM"/. "$WORK/prog/"
rm -f "$WORK/prog"/*.ini; rm -rf "$WORK/prog/LOGS" "$WORK/prog/TEMP"
printf '[COMMON]\r\nLangDetectMode=0\r\nDoProgress=0\r\n' > "$WORK/prog/CurSettings.ini"
printf '%s\r\n' "[COMMON]" "InDir=$WORK/in/" "OutDir=$WORK/found/" "DoSubDir=1" "OutFileMode=0" \
  "DoDelInpFiles=0" "DoDelInpFromArc=0" "IniDlgDir=" "DoLowerCase=1" "DoOrMode=0" "[EXPRESSION]" \
  'description\title-info\author\last-name=^(авторов|черчилль)' \
  'description\title-info\annotation=' \
  '=пушкин' > "$WORK/search.ini"
# One start-up first, so that the database exists and is not created inside a round.
"$WORK/prog/shelvix-cli" stats >/dev/null 2>&1 || true

search_times=(); xmllint_times=()
for r in $(seq 1 "$ROUNDS"); do
  rm -rf "$WORK/found"/*
  /usr/bin/time -f "%e" -o "$WORK/t" "$WORK/prog/shelvix-cli" search --settings "$WORK/search.ini" >"$WORK/out" 2>&1 || true
  search_times+=("$(tail -n 1 "$WORK/t")")
  /usr/bin/time -f "%e" -o "$WORK/t" xmllint --noout "$WORK/in"/*.fb2 >/dev/null 2>&1 || true
  xmllint_times+=("$(tail -n 1 "$WORK/t")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
S=$(median "${search_times[@]}")
X=$(median "${xmllint_times[@]}")
echo "books: $N, rounds: $ROUNDS, cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "found: $(grep -c ': найден - ' "$WORK/out" || true) ($(tail -n 3 "$WORK/out" | grep 'Найдено' || true))"
echo "shelvix-cli search (3 conditions): ${search_times[*]} -> median ${S}s"
echo "xmllint --noout:                   ${xmllint_times[*]} -> median ${X}s"
awk -v s="$S" -v x="$X" 'BEGIN {printf "ratio search / xmllint: %.2f\n", s / x}'
