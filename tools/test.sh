#!/usr/bin/env bash
# Installs, builds and runs every test.
#
#   ZOLVA_SANITIZE=address  AddressSanitizer + UndefinedBehaviorSanitizer, leak checking on;
#                           undefined behaviour fails the test
#   ZOLVA_SANITIZE=thread   ThreadSanitizer
#   ZOLVA_COMPILER=clang    build with clang instead of gcc
#   ZOLVA_BUILD_DIR         build folder (default build); a sanitizer mode and clang each add a
#                           suffix (build-asan, build-tsan-clang, ...) so builds never mix
#   ZOLVA_TARGETS, ZOLVA_TESTS  build only these targets / run only the tests whose names match
#                           this regular expression (ctest -R)
#   ZOLVA_JOBS=N            parallel jobs (default: the number of processors)
#   ZOLVA_WERROR=ON         a warning in the project's own sources fails the build (gcc; CI's
#                           normal build sets it); default OFF
# The sanitizer runtime options and suppression files are in tools/sanitizers/ (see
# docs/Testing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD_DIR="${ZOLVA_BUILD_DIR:-build}"
cmake_args=()
case "${ZOLVA_SANITIZE:-}" in
  "") ;;
  address|address,undefined)
    BUILD_DIR="$BUILD_DIR-asan"
    cmake_args+=(-DZOLVA_SANITIZER=address,undefined -DZOLVA_BENCHMARKS=OFF) ;;
  thread)
    BUILD_DIR="$BUILD_DIR-tsan"
    cmake_args+=(-DZOLVA_SANITIZER=thread -DZOLVA_BENCHMARKS=OFF) ;;
  *) echo "test.sh: ZOLVA_SANITIZE must be address, thread or empty" >&2; exit 2 ;;
esac
case "${ZOLVA_WERROR:-OFF}" in
  ON|1) cmake_args+=(-DZOLVA_WERROR=ON) ;;
  OFF|0) cmake_args+=(-DZOLVA_WERROR=OFF) ;;
  *) echo "test.sh: ZOLVA_WERROR must be ON or OFF" >&2; exit 2 ;;
esac
if [ "${ZOLVA_COMPILER:-gcc}" = clang ]; then
  BUILD_DIR="$BUILD_DIR-${ZOLVA_COMPILER}"
fi
ZOLVA_BUILD_DIR="$BUILD_DIR" bash tools/build.sh "${cmake_args[@]}"
cd "$BUILD_DIR"
ctest_args=(--output-on-failure -j "${ZOLVA_JOBS:-$(nproc)}" --timeout 1200)
if [ -n "${ZOLVA_TESTS:-}" ]; then ctest_args+=(-R "$ZOLVA_TESTS"); fi
ctest "${ctest_args[@]}"
# A sanitizer's report in a process a test forks (a shell run in a child) leaves the test's own
# status alone, so the log of the passing tests is read for reports too.
if [ -n "${ZOLVA_SANITIZE:-}" ] && [ -f Testing/Temporary/LastTest.log ]; then
  reported=$(awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
                  /^WARNING: ThreadSanitizer: |^==[0-9]+==ERROR: (AddressSanitizer|LeakSanitizer): |: runtime error: / { print test }' \
               Testing/Temporary/LastTest.log | sort | uniq -c)
  if [ -n "$reported" ]; then
    echo "test.sh: sanitizer reports in the output of these tests (Testing/Temporary/LastTest.log):" >&2
    echo "$reported" >&2
    exit 1
  fi
fi
