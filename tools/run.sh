#!/usr/bin/env bash
# The main job: installs, builds, and runs the player on the sample bundle.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
# Only what the main job needs: the player and the sample bundle (tools/test.sh builds the rest).
ZOLVA_TARGETS="zolva-player SampleBundle SampleContentPackages" bash tools/build.sh
BUILD_DIR="${ZOLVA_BUILD_DIR:-build}"
exec "$BUILD_DIR/bin/zolva-player" "$BUILD_DIR/SampleBundle" "$@"
