#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
BUILD_DIR="${ZOLVA_BUILD_DIR:-build}"
cd "$BUILD_DIR"
ctest --output-on-failure -j "${ZOLVA_JOBS:-$(nproc)}" --timeout 1200
