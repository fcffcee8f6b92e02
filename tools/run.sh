#!/usr/bin/env bash
# The main job: installs, builds, and runs the player on the sample bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
BUILD_DIR="${ZOLVA_BUILD_DIR:-build}"
exec "$BUILD_DIR/bin/zolva-player" "$BUILD_DIR/SampleBundle" "$@"
