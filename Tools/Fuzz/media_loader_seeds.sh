#!/usr/bin/env bash
# Writes seed inputs for MediaLoaderFuzzer into <folder>: small movies the fuzzer encodes itself
# (MPEG-4 with and without an AAC track, uncompressed QuickTime), and the first of them cut short.
#   bash Tools/Fuzz/media_loader_seeds.sh build-fuzz/bin/MediaLoaderFuzzer media-corpus
set -euo pipefail
fuzzer="${1:?usage: media_loader_seeds.sh <MediaLoaderFuzzer> <folder>}"
out="${2:?usage: media_loader_seeds.sh <MediaLoaderFuzzer> <folder>}"
mkdir -p "$out"
ZOLVA_FUZZ_SEED="$out" "$fuzzer"
head -c 600 "$out/bars-audio.mp4" > "$out/bars-audio-cut.mp4"
