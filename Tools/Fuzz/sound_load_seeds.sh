#!/usr/bin/env bash
# Writes seed inputs for SoundLoadFuzzer into <folder>: sounds the fuzzer itself encodes (WAVE,
# AIFF, FLAC, Ogg Vorbis behind their mode bytes) and a few raw-sample inputs.
#   bash Tools/Fuzz/sound_load_seeds.sh build-fuzz/bin/SoundLoadFuzzer sound-corpus
set -euo pipefail
fuzzer="${1:?usage: sound_load_seeds.sh <SoundLoadFuzzer> <folder>}"
out="${2:?usage: sound_load_seeds.sh <SoundLoadFuzzer> <folder>}"
mkdir -p "$out"
ZOLVA_FUZZ_SEED="$out" "$fuzzer"
# Raw samples: mode 3 (raw), format and channel byte, then bytes.
printf '\003\005\000\100\000\300\377\177\000\000\001\002\003\004' > "$out/raw-pcm16-2ch"
printf '\007\340\000\000\200\077\000\000\200\277\000\000\000\000' > "$out/raw-float-loop"
# A 4-frame 16-bit mono WAVE whose header claims more data than it holds.
printf '\000\000RIFF\054\000\000\000WAVEfmt \020\000\000\000\001\000\001\000\104\254\000\000\210\130\001\000\002\000\020\000data\377\000\000\000\000\100\000\300' > "$out/short-data.wav"
