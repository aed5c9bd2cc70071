#!/usr/bin/env bash
# Installs every Debian package Shelvix needs to build, run and test.
# Idempotent: packages already present are left alone; output is kept short.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake ninja-build pkg-config ccache git
  # windows, dialogs, images
  qt6-base-dev qt6-base-dev-tools fonts-dejavu-core
  # the program's SVG icon in its windows (Qt's SVG image and icon plugins)
  libqt6svg6
  # packaging: the .deb of cpack, checks of the desktop entry, the metainfo and the
  # package (lintian; hardening-check of devscripts is left to scripts/check-package.sh)
  dpkg-dev desktop-file-utils appstream lintian
  # Qt's own texts (file dialogs, standard buttons, edit menus) in Russian
  qt6-translations-l10n
  # embedded reference database
  firebird3.0-server-core libfbclient2 firebird-dev firebird3.0-utils
  # a server of the tests' own for the shared database (started by the test, on loopback)
  firebird3.0-server
  # XML, archives, regular expressions
  libxml2-dev libxml2-utils libarchive-dev libpcre2-dev
  # memory allocator of the programs
  libjemalloc-dev
  # spelling dictionaries
  libhunspell-dev hunspell-ru hunspell-en-us hunspell-en-gb hunspell-de-de hunspell-uk hunspell-be
  # language fingerprints (and the library, for side-by-side benchmarks)
  libexttextcat-data libexttextcat-dev
  # naming script
  libperl-dev perl
  # real windows for screenshots; timing of benchmarks; the ZIP baseline of the library
  # export's benchmark
  xvfb xauth time zip
  # kills at chosen system calls in the kill-safety tests
  strace
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

echo "setup-deps: installing ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "setup-deps: done"
