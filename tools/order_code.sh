#!/usr/bin/env bash
# Writes the code-order file of the player: the functions a run of the sample bundle executes,
# which the player's link lays side by side at the start of its code. Spread over the whole
# binary, the few megabytes a run executes would make nearly all of its code resident, as each
# page fault maps the pages around it.
#
#   bash tools/order_code.sh [BUILD_DIR] [FRAMES]
#
# Runs BUILD_DIR/bin/zolva-player on BUILD_DIR/SampleBundle under valgrind's callgrind (headless,
# Mesa surfaceless, temporary sandbox) for FRAMES frames (default 300) and rewrites
# Classes/Main/zolva-player.code-order: one section name a line, in the order the functions had
# in the profiled binary (which keeps each source's functions together). Functions added since
# the file was made are simply laid out after the listed ones; run this again after large changes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
FRAMES="${2:-300}"
PLAYER="$BUILD_DIR/bin/zolva-player"
OUT=Classes/Main/zolva-player.code-order
if [ ! -x "$PLAYER" ] || [ ! -d "$BUILD_DIR/SampleBundle" ]; then
  echo "order_code: build zolva-player and SampleBundle first" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "order_code: needs valgrind (apt-get install valgrind)" >&2; exit 2; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

WAFFLE_PLATFORM=surfaceless_egl valgrind --tool=callgrind --demangle=no --callgrind-out-file="$WORK/profile" \
  "$PLAYER" "$BUILD_DIR/SampleBundle" --headless --frames "$FRAMES" --temporary-sandbox >"$WORK/run.log" 2>&1 || {
  echo "order_code: the profiled run failed" >&2
  tail -20 "$WORK/run.log" >&2
  exit 1
}

# The profile names each object and function once, with an id the later lines repeat alone.
awk '
  match($0, /^(ob|cob|fn|cfn)=\([0-9]+\)/) {
    kind = substr($0, 1, index($0, "=") - 1)
    id = substr($0, index($0, "(") + 1, index($0, ")") - index($0, "(") - 1)
    name = substr($0, index($0, ")") + 2)
    if (kind == "ob" || kind == "cob") {
      if (name != "") objects[id] = name
      if (kind == "ob") inPlayer = (objects[id] ~ /\/zolva-player$/)
    } else {
      if (name != "") functions[id] = name
      if (kind == "fn" && inPlayer) executed[id] = 1
    }
  }
  END { for (id in executed) print functions[id] }
' "$WORK/profile" | sed "s/'[0-9]*$//" | sort -u >"$WORK/executed"

# The static initialisers (and main) first: every run executes them, and each sits in a section of
# its own under .text.startup. Then the rest in the profiled binary's address order.
nm --defined-only "$PLAYER" | awk '$2 ~ /^[tTwW]$/ { print $1, $3 }' | sort >"$WORK/symbols"
{
  echo '.text.startup.*'
  # Every name at an executed address: a constructor's section is named after one of its aliases.
  awk 'NR == FNR { want[$1] = 1; next } ($2 in want) { at[$1] = 1 } { sym[FNR] = $0 }
       END { for (i = 1; i in sym; ++i) { split(sym[i], f, " "); if ((f[1] in at) && !seen[f[2]]++) print ".text." f[2] } }' \
    "$WORK/executed" "$WORK/symbols" | grep -v -e '^\.text\._GLOBAL__sub_I_' -e '^\.text\.main$'
} >"$OUT"
echo "order_code: $(wc -l <"$OUT") functions of $(wc -l <"$WORK/executed") executed written to $OUT"
