# Shared by the run benchmarks (sourced): where things are, a scratch folder, and input
# folders of N distinct books made from the schema-valid corpus books.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PROGRAM=${PROGRAM_DIR:-$ROOT/build/program}
CORPUS=${SHELVIX_CORPUS_DIR:-$ROOT/../shared/corpus}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mapfile -t VALID < <(python3 - "$CORPUS/manifest.json" <<'PY'
import json, sys
for b in json.load(open(sys.argv[1])):
    if b["xsd_fb20"] == "valid" and not b["zipped"]:
        print(b["file"])
PY
)
# Every copy differs from the others: its title (or, for a book without one, its first
# paragraph) carries the copy's number, so a run writes each one instead of skipping a
# book whose identical bytes it already placed. With DISTINCT_TEXT=1 the identifier and
# the first paragraph of the body carry it too: no two books are duplicates.
make_input() {  # dir count
  mkdir -p "$1"
  DISTINCT_TEXT=${DISTINCT_TEXT:-0} python3 - "$CORPUS/books" "$1" "$2" "${VALID[@]}" <<'PY'
import os, sys
books, target, count, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
texts = {n: open(os.path.join(books, n), "rb").read() for n in names}
distinct_text = os.environ.get("DISTINCT_TEXT") == "1"
for i in range(count):
    name = names[i % len(names)]
    data = texts[name]
    mark = b"</book-title>" if b"</book-title>" in data else b"</p>"
    data = data.replace(mark, b" %05d" % i + mark, 1)
    if distinct_text:
        info = data.find(b"<document-info")
        end_id = data.find(b"</id>", info) if info >= 0 else -1
        if end_id >= 0:
            data = data[:end_id] + b"-%05d" % i + data[end_id:]
        body = data.find(b"<body")
        end = data.find(b"</p>", body)
        if mark != b"</p>" and body >= 0 and end >= 0:
            data = data[:end] + b" %05d" % i + data[end:]
    with open(os.path.join(target, "%05d_%s" % (i, name)), "wb") as f:
        f.write(data)
PY
}

# A copy of the built program folder in DIR/prog (default $WORK), without settings, logs
# or scratch.
copy_program() {  # [dir]
  local dir=${1:-$WORK}
  mkdir -p "$dir/prog"
  cp -r "$PROGRAM"/. "$dir/prog/"
  rm -f "$dir/prog"/*.ini; rm -rf "$dir/prog/LOGS" "$dir/prog/TEMP"
}
# Empties the output folders below DIR (default $WORK) and writes DIR/p.ini: a copying
# run of DIR/in/ in mode 1, with the lines given added (a key given again counts).
fresh_run_profile() {  # extra settings lines, [dir]
  local dir=${2:-$WORK}
  rm -rf "$dir/out" "$dir/bad" "$dir/warn" "$dir/trash"
  mkdir -p "$dir/out" "$dir/bad" "$dir/warn" "$dir/trash"
  cat > "$dir/p.ini" <<INI
[COMMON]
InDir=$dir/in/
OutDir=$dir/out/
OutDirNotValid=$dir/bad/
OutDirWarning=$dir/warn/
OutDirTrash=$dir/trash/
DoDelInpFiles=0
BadNameMode=1
$1
INI
}
# The middle value of the numbers on standard input.
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
