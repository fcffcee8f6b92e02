#!/usr/bin/env bash
# The main job: installs, builds, and runs the player on the app's bundle.
#   tools/run.sh [player options]                  the app (boot scene, start screen, main scene)
#   tools/run.sh --engine-sample [player options]  the engine's sample bundle instead
set -euo pipefail
cd "$(dirname "$0")/.."
bundle=AppBundle
targets="zolva-player AppBundle"
if [ "${1:-}" = "--engine-sample" ]; then
  shift
  bundle=SampleBundle
  targets="zolva-player SampleBundle SampleContentPackages"
fi
bash tools/setup.sh
# Only what the run needs: the player and its bundle (tools/test.sh builds the rest).
ZOLVA_TARGETS="$targets" bash tools/build.sh
BUILD_DIR="${ZOLVA_BUILD_DIR:-build}"
exec "$BUILD_DIR/bin/zolva-player" "$BUILD_DIR/$bundle" "$@"
