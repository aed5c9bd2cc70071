# Shared by the run benchmarks (sourced): where things are, a scratch folder, and input
# folders of N schema-valid corpus books repeated under distinct names.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PROGRAM=${PROGRAM_DIR:-$ROOT/build/program}
SHARED=${SHARED_DIR:-$ROOT/../shared}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mapfile -t VALID < <(python3 - "$SHARED/corpus/manifest.json" <<'PY'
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
    cp "$SHARED/corpus/books/$f" "$1/$(printf '%05d' "$i")_$f"
    i=$((i + 1))
  done
}
