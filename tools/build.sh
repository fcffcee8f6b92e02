#!/usr/bin/env bash
# Configures and builds the project into ${ZOLVA_BUILD_DIR:-build}.
#   ZOLVA_COMPILER=clang   build with clang/clang++ (a build folder keeps the compiler it was
#                          first configured with; tools/test.sh gives clang its own folder)
#   ZOLVA_TARGETS="A B"    build only these targets (default: everything)
#   ZOLVA_JOBS=N           parallel jobs (default: the number of processors)
# Further arguments go to cmake (e.g. -DZOLVA_SANITIZER=thread).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ZOLVA_BUILD_DIR:-build}"
JOBS="${ZOLVA_JOBS:-$(nproc)}"
case "${ZOLVA_COMPILER:-}" in
  "") ;;
  gcc) export CC=gcc CXX=g++ ;;
  clang) export CC=clang CXX=clang++ ;;
  *) echo "build.sh: ZOLVA_COMPILER must be gcc or clang" >&2; exit 2 ;;
esac
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
targets=()
for t in ${ZOLVA_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j "$JOBS" "${targets[@]}"
