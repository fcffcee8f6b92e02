#!/usr/bin/env bash
# Writes seed inputs for TlsClientFuzzer into <folder>: what a real server context sent a client
# (made by the fuzzer with the test PKI), handed over whole, in pieces of 1, 5 and 200 bytes, and
# with the client's own verification.
#   bash Tools/Fuzz/tls_client_seeds.sh build-fuzz/bin/TlsClientFuzzer tls-client-corpus
set -euo pipefail
fuzzer="${1:?usage: tls_client_seeds.sh <TlsClientFuzzer> <folder>}"
out="${2:?usage: tls_client_seeds.sh <TlsClientFuzzer> <folder>}"
mkdir -p "$out"
ZOLVA_FUZZ_SEED="$out/server-whole" "$fuzzer"
# piece <name> <first byte, octal> <second byte, octal>
piece() { { printf "\\$2\\$3"; tail -c +3 "$out/server-whole"; } > "$out/$1"; }
piece server-bytes-1 001 001
piece server-bytes-5 005 001
piece server-bytes-200 310 001
piece server-own-verification 000 000
