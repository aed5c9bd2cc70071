#!/usr/bin/env bash
# Runs shelvix-cli over a copy of the shared corpus (books and archives) with fixed
# profiles and writes what a run leaves behind, for comparing two builds:
#   scripts/corpus-run.sh PROGRAM_DIR RESULT_DIR
# RESULT_DIR/<profile>.log holds the log lines as printed, without time stamps and the
# work folder,
# RESULT_DIR/<profile>.tree every file left in the run folders with its MD5 digest.
# Compare two results with `diff -r RESULT_A RESULT_B`. EXTRA_SETTINGS (lines of
# KEY=VALUE) go into every profile, e.g. EXTRA_SETTINGS=DoRepairMarkup=0 to compare a
# run with a setting off against one with it on.
set -euo pipefail
PROGRAM_DIR=$(realpath "$1")
RESULT_DIR=$(realpath -m "$2")
CORPUS=${SHELVIX_CORPUS_DIR:-$(realpath "$(dirname "$0")/../../shared/corpus")}
mkdir -p "$RESULT_DIR"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Profiles: the first checks and renames with every correction on, loose books; the
# second packs into ZIPs with the input deleted; the third takes books as they are.
PROFILE_CHECKED="OutFileMode=0
DoRename=1
DoValidation=1
DoValidErrLog=1
DoEmptyNotValid=1
DoLat2Cyr=1
DoYo2Ye=1
DoCheckDash=1
DoCheckTrim=1
DoWorkDot=1
DoReplEmptyDocAuthor=1
DoEmptyDocAuthorHPEMail=1
DoCheckDocDate=1
DoSuspiciousCover=1
DoShowCoverInfo=1
DoCheckAllPuctures=1
LangDetectMode=2
Encode2UTF=1
DoFormatXML=1
BadNameMode=1"
PROFILE_PACKED="OutFileMode=1
DoRename=1
DoValidation=1
DoDelInpFiles=1
DoDelInpFromArc=1
LangDetectMode=1
DoProcessFilesForLangs=1
ProcessFilesLangs=ru,en
BadNameMode=0"
PROFILE_PLAIN="OutFileMode=0
DoRename=0
DoValidation=0
LangDetectMode=0"

run_profile() {
  local name=$1 options=$2
  local root="$WORK/$name"
  mkdir -p "$root/prog" "$root/in" "$root/logs"
  cp -a "$PROGRAM_DIR"/. "$root/prog/"
  rm -f "$root/prog/CurSettings.ini" "$root/prog/Shelvix.ini" "$root/prog/"*.fdb
  cp -a "$CORPUS/books" "$root/in/books"
  cp -a "$CORPUS/archives" "$root/in/archives"
  for d in out invalid warn trash lang backup; do mkdir -p "$root/$d"; done
  cat > "$root/profile.ini" <<INI
[COMMON]
InDir=$root/in/
OutDir=$root/out/
OutDirNotValid=$root/invalid/
OutDirWarning=$root/warn/
OutDirTrash=$root/trash/
PathForOtherLangsFiles=$root/lang/
BackupDir=$root/backup/
DoSubDir=1
RenameMask=#AF\\#A2\\#SN\\#AN - #SNB #BN
$options
${EXTRA_SETTINGS:-}
INI
  (cd "$root" && "$root/prog/shelvix-cli" run --settings "$root/profile.ini" --log-dir "$root/logs" \
     > "$root/stdout.txt" 2> "$root/stderr.txt") || echo "exit $?" >> "$root/stderr.txt"
  # Time stamps and the work folder differ between runs; the rest must not.
  sed -E -e 's/[0-9]{2}:[0-9]{2}:[0-9]{2}//g' -e 's/[0-9]{1,2} [A-Z][a-z]{2} [0-9]{4}//g' -e 's/[0-9]{2}\.[0-9]{2}\.[0-9]{4}//g' -e "s#$root#ROOT#g" \
    "$root/stdout.txt" > "$RESULT_DIR/$name.log"
  sed -e "s#$root#ROOT#g" "$root/stderr.txt" > "$RESULT_DIR/$name.stderr"
  # A ZIP is listed by its entries (the entries' times are those of the run), unless it
  # cannot be read (encrypted or damaged input archives).
  (cd "$root" && python3 - in out invalid warn trash lang backup) > "$RESULT_DIR/$name.tree" <<'PY'
import hashlib, os, sys, zipfile
for top in sys.argv[1:]:
    for folder, _, files in sorted(os.walk(top)):
        for name in sorted(files):
            path = os.path.join(folder, name)
            lines = []
            if path.endswith(".zip") and zipfile.is_zipfile(path):
                try:
                    with zipfile.ZipFile(path) as z:
                        for info in z.infolist():
                            lines.append(hashlib.md5(z.read(info)).hexdigest() + " " + path + "!" + info.filename)
                except Exception:
                    lines = []  # encrypted or damaged: taken whole
            if not lines:
                lines = [hashlib.md5(open(path, "rb").read()).hexdigest() + " " + path]
            print("\n".join(lines))
PY
}

run_profile checked "$PROFILE_CHECKED"
run_profile packed "$PROFILE_PACKED"
run_profile plain "$PROFILE_PLAIN"
echo "results in $RESULT_DIR"
