#!/usr/bin/env bash
# Builds the Debian package from build/ and checks it: lintian --pedantic must report
# nothing, hardening-check must pass on every program (control-flow protection aside,
# see below). Run by hand after scripts/build.sh;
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
# Tags come on standard output; lintian's own notices (e.g. on running as root) on
# standard error are shown but are no finding.
report=$(lintian --pedantic --info --tag-display-limit 0 "$deb") || status=1
if [ -n "$report" ]; then
  echo "$report"
  status=1
else
  echo "lintian --pedantic: nothing to report"
fi

mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
# Control-flow protection is compiled in but cannot show: Debian 12's C library start
# files lack the IBT/SHSTK mark, so no program linked there carries it.
for p in "$out"/root/usr/lib/shelvix/*; do
  [ -x "$p" ] && [ -f "$p" ] || continue
  hardening-check --nocfprotection "$p" || status=1
done
exit $status
