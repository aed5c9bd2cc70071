#!/usr/bin/env bash
# Installs what Shelvix needs, builds it and starts the program (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
bash scripts/build.sh
exec "${BUILD_DIR:-build}/program/shelvix" "$@"
