#!/usr/bin/env bash
# The library export (shelvix-cli library-export) over N distinct books made from the
# schema-valid corpus books, side by side with `zip -q -r` packing the same files. Rounds
# alternate so that load on the machine hits both alike; each round starts from an empty
# library folder and an empty ZIP. Prints the median wall time of each, their ratio, the
# export's peak memory (maximum resident set) and the machine's load.
# Usage: bench/bench_library_export.sh [N] [ROUNDS] (default 20000 books, 5 rounds).
set -euo pipefail
N=${1:-20000}
ROUNDS=${2:-5}
source "$(dirname "$0")/corpus.sh"
command -v zip >/dev/null || { echo "zip is not installed (apt-get install zip)"; exit 1; }

make_input "$WORK/in" "$N"
echo "input: $(find "$WORK/in" -type f | wc -l) books, $(du -sh "$WORK/in" | cut -f1)"
# Both read the books from the page cache: one read before the first round.
cat "$WORK/in"/* >/dev/null

export_times=(); zip_times=(); peaks=()
for r in $(seq 1 "$ROUNDS"); do
  rm -rf "$WORK/lib" "$WORK/books.zip"
  /usr/bin/time -f "%e %M" -o "$WORK/t" "$PROGRAM/shelvix-cli" library-export --from "$WORK/in" --to "$WORK/lib" \
    >"$WORK/out" 2>&1 || { cat "$WORK/out"; exit 1; }
  read -r seconds kb < "$WORK/t"
  export_times+=("$seconds"); peaks+=("$kb")
  (cd "$WORK" && /usr/bin/time -f "%e" -o "$WORK/t" zip -q -r books.zip in)
  zip_times+=("$(tail -n 1 "$WORK/t")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
E=$(median "${export_times[@]}")
Z=$(median "${zip_times[@]}")
P=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1)
echo "books: $N, rounds: $ROUNDS, cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
tail -n 1 "$WORK/out"
echo "library: $(du -sh "$WORK/lib" | cut -f1), zip: $(du -sh "$WORK/books.zip" | cut -f1)"
echo "shelvix-cli library-export: ${export_times[*]} -> median ${E}s"
echo "zip -q -r:                  ${zip_times[*]} -> median ${Z}s"
awk -v e="$E" -v z="$Z" 'BEGIN {printf "ratio export / zip: %.2f\n", e / z}'
awk -v p="$P" 'BEGIN {printf "export peak memory (largest of the rounds): %.1f MB\n", p / 1024}'
