#!/usr/bin/env bash
# One book with very many authors through a whole run: the author checks of the first and
# second pass (rules, plausibility, letter case, repeated authors) must not grow with the
# square of the count. Generates a valid FictionBook with COUNT authors (distinct
# syllable names, every tenth one repeated), runs a copying run over it R times with the
# installed options (validation, renaming, both analysis passes, an empty reference
# database) and prints the median wall and CPU time and the run's author warnings.
# Usage: bench/bench_authors.sh [COUNT] [R] (defaults 16000, 3). PROGRAM_DIR=DIR runs
# another build's program folder.
set -euo pipefail
COUNT=${1:-16000}
R=${2:-3}
source "$(dirname "$0")/corpus.sh"

# A book of COUNT authors: "<Last> <First> <Middle>" from three syllables each.
generate_book() {  # file count
  python3 - "$1" "$2" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
syl = ["ба", "ве", "ги", "до", "зу", "ка", "ле", "ми", "но", "пу", "ра", "се", "ти", "фо", "ху", "ша"]
def word(n, parts):
    w = ""
    for _ in range(parts):
        w += syl[n % len(syl)]
        n //= len(syl)
    return w.capitalize()
authors = []
for i in range(count):
    k = i - 1 if i % 10 == 9 else i  # every tenth author repeats the one before it
    authors.append("<author><first-name>%s</first-name><middle-name>%sович</middle-name>"
                   "<last-name>%sов</last-name></author>" % (word(k, 3), word(k * 7 + 3, 2), word(k, 4)))
book = ('<?xml version="1.0" encoding="utf-8"?>\n'
        '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" '
        'xmlns:l="http://www.w3.org/1999/xlink">\n<description><title-info><genre>prose</genre>\n'
        + "\n".join(authors) +
        '\n<book-title>Сборник</book-title><lang>ru</lang></title-info>\n'
        '<document-info><author><nickname>bench</nickname></author><date>2024</date>'
        '<id>bench-authors-%d</id><version>1.0</version></document-info></description>\n'
        '<body><section><p>Текст сборника для проверки авторов.</p></section></body>\n'
        '</FictionBook>\n' % count)
open(path, "w", encoding="utf-8").write(book)
PY
}

copy_program
mkdir -p "$WORK/in"
generate_book "$WORK/in/authors.fb2" "$COUNT"
BYTES=$(stat -c %s "$WORK/in/authors.fb2")

RUNS=()
for ((r = 0; r < R; r++)); do
  fresh_run_profile "DoRename=1
DoRenameExtendedMode=0
RenameMask=#AF\\#BN"
  /usr/bin/time -f "%e %U %S" -o "$WORK/time" "$WORK/prog/shelvix-cli" run --settings "$WORK/p.ini" \
    >"$WORK/log" 2>&1 || true
  RUNS+=("$(awk '{printf "%.2f %.2f\n", $1, $2 + $3}' "$WORK/time")")
done
WALL=$(printf '%s\n' "${RUNS[@]}" | cut -d' ' -f1 | median)
CPU=$(printf '%s\n' "${RUNS[@]}" | cut -d' ' -f2 | median)
echo "authors: $COUNT ($BYTES bytes), runs: $R, load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "whole run: wall median ${WALL}s, CPU median ${CPU}s (all: ${RUNS[*]})"
echo "log lines of the book: $(grep -c 'authors.fb2' "$WORK/log" || true)"
grep -m 3 'авторов' "$WORK/log" || true
