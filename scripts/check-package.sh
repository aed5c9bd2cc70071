#!/usr/bin/env bash
# Builds the Debian package from build/ and checks it: lintian --pedantic must report
# nothing, hardening-check must pass on every program. Run by hand after scripts/build.sh;
# installs lintian and devscripts (hardening-check) when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { echo "check-package: build first (scripts/build.sh)" >&2; exit 2; }

missing=()
command -v lintian >/dev/null || missing+=(lintian)
command -v hardening-check >/dev/null || missing+=(devscripts)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --build "$BUILD_DIR" -j2 >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$BUILD_DIR" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/*.deb)
echo "check-package: $(basename "$deb")"

status=0
report=$(lintian --pedantic --info --no-tag-display-limit "$deb" 2>&1) || status=1
if [ -n "$report" ]; then
  echo "$report"
  status=1
else
  echo "lintian --pedantic: nothing to report"
fi

mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
for p in "$out"/root/usr/lib/shelvix/*; do
  [ -x "$p" ] && [ -f "$p" ] || continue
  hardening-check "$p" || status=1
done
exit $status
