#!/usr/bin/env bash
# The book index side by side with a run: indexing N distinct books (shelvix-cli index)
# against a preview run over the same books (shelvix-cli run --dry-run, which reads,
# checks and names every book and writes nothing), and indexing them again unchanged;
# then, with LARGE entries in the index, copying runs of 1,000 books with the duplicate
# check on (DuplicatesMode=1) and off, in turn. Medians of ROUNDS rounds; the load average
# is printed before and after.
# Usage: bench/bench_duplicates.sh [N] [ROUNDS] [LARGE] (defaults 20000 3 500000)
set -euo pipefail
N=${1:-20000}
ROUNDS=${2:-3}
LARGE=${3:-500000}
source "$(dirname "$0")/corpus.sh"
# Books of their own text each: a run over them finds no duplicates, only looks.
export DISTINCT_TEXT=1

timed() {  # file command… -> appends "wall cpu peakKB" to file
  /usr/bin/time -f "%e %U %S %M" -o "$1.raw" "${@:2}" >/dev/null 2>&1 || true
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$1.raw" >>"$1"
}
col() { cut -d' ' -f"$2" "$WORK/$1" | median; }

echo "machine: $(nproc) cores, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
make_input "$WORK/in" "$N"
copy_program "$WORK"
fresh_run_profile "DoValidation=1
DoRename=1
DoRenameExtendedMode=0
RenameMask=#AF\\\\#A2\\\\#BN" "$WORK"
"$WORK/prog/shelvix-cli" stats >/dev/null 2>&1   # creates the database
cp "$WORK/prog/shelvixdata.fdb" "$WORK/empty.fdb"

for r in $(seq "$ROUNDS"); do
  timed "$WORK/preview" "$WORK/prog/shelvix-cli" run --settings "$WORK/p.ini" --dry-run
  cp "$WORK/empty.fdb" "$WORK/prog/shelvixdata.fdb"
  timed "$WORK/index" "$WORK/prog/shelvix-cli" index "$WORK/in"
  timed "$WORK/reindex" "$WORK/prog/shelvix-cli" index "$WORK/in"
done
echo "books: $N, rounds: $ROUNDS (medians; wall s, CPU s, peak KB)"
for k in preview index reindex; do printf "%-26s %8s %8s %9s\n" "$k" "$(col $k 1)" "$(col $k 2)" "$(col $k 3)"; done

# LARGE entries of made-up books, then runs of 1,000 books with the check on and off.
cp "$WORK/empty.fdb" "$WORK/prog/shelvixdata.fdb"
isql-fb -q -user SYSDBA "$WORK/prog/shelvixdata.fdb" >/dev/null <<SQL
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE i INTEGER = 0;
BEGIN
  WHILE (i < $LARGE) DO BEGIN
    INSERT INTO BOOKINDEX (ID, FOLDER, RELPATH, PATHHASH, FILESIZE, FILETIME, BOOKID, TEXTHASH, BOOKKEY, KEYHASH, DOCVERSION)
    VALUES (NEXT VALUE FOR GEN_BOOKINDEX_ID, '/collection/', 'book' || :i || '.fb2', LPAD(:i, 40, '0'), 1000, 0,
            'made-up-' || :i, LPAD(:i, 40, 'a'), 'key' || :i, LPAD(:i, 40, 'b'), '1.0');
    i = i + 1;
  END
END^
SET TERM ; ^
COMMIT;
SQL
echo "index entries: $(echo 'select count(*) from BOOKINDEX;' | isql-fb -q -user SYSDBA "$WORK/prog/shelvixdata.fdb" | tr -s ' \n' ' ')"
rm -rf "$WORK/in1k"; make_input "$WORK/in1k" 1000
mkdir -p "$WORK/dups"
for r in $(seq "$ROUNDS"); do
  for mode in 0 1; do
    fresh_run_profile "InDir=$WORK/in1k/
DoValidation=1
DoRename=1
DoRenameExtendedMode=0
RenameMask=#AF\\\\#A2\\\\#BN
DuplicatesMode=$mode
OutDirDuplicates=$WORK/dups/" "$WORK"
    timed "$WORK/mode$mode" "$WORK/prog/shelvix-cli" run --settings "$WORK/p.ini"
    # The run put its books into the index: they go, so every round starts alike.
    echo "delete from BOOKINDEX where FOLDER <> '/collection/'; commit;" |
      isql-fb -q -user SYSDBA "$WORK/prog/shelvixdata.fdb" >/dev/null
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "copying runs of 1000 books, $LARGE entries in the index:"
for m in 0 1; do printf "%-26s %8s %8s %9s\n" "DuplicatesMode=$m" "$(col mode$m 1)" "$(col mode$m 2)" "$(col mode$m 3)"; done
