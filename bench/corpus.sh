# Shared by the run benchmarks (sourced): where things are, a scratch folder, and input
# folders of N schema-valid corpus books repeated under distinct names.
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
make_input() {  # dir count
  mkdir -p "$1"
  local i=0
  while [ "$i" -lt "$2" ]; do
    local f=${VALID[$((i % ${#VALID[@]}))]}
    cp "$CORPUS/books/$f" "$1/$(printf '%05d' "$i")_$f"
    i=$((i + 1))
  done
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
