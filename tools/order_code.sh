#!/usr/bin/env bash
# Writes the code-order file of the player: the functions runs of the bundles execute, which the
# player's link lays side by side at the end of its code. Spread over the whole binary, the few
# megabytes a run executes would make nearly all of its code resident, as each page fault maps the
# pages around it.
#
#   bash tools/order_code.sh [BUILD_DIR] [FRAMES] [BUNDLES]
#
# Runs BUILD_DIR/bin/zolva-player on each of BUNDLES (default "SampleBundle AppBundle": the engine's
# sample and the app execute different code; a list made from the sample alone left the app's
# main-scene code spread over the cold pages, 12 MiB of its code resident) under valgrind's
# callgrind (headless, Mesa surfaceless, temporary sandbox), the runs side by side, for FRAMES
# frames (default 300; under valgrind the app's first scene is still behind the splash at frame 60),
# with each profile cut in three where the player gives back code: its start-up code once the
# script classes are built (ReleaseStartupOnlyCode), the code of the rest of the start-up once the
# first frame has run (ReleaseLoadOnlyCode). It rewrites Classes/Main/zolva-player.code-order: one
# section name a line. First the functions the frames after the first execute in any run; then,
# between the sections of the marker functions zolva_load_only_code_begin and _end, those the rest
# of the start-up executes and no run's frames do; then, between zolva_startup_only_code_begin and
# _end, the static initialisers and the functions only the first part executes. The player drops
# the pages of each stretch when its part is over. Within each group the functions keep the order
# they had in the profiled binary (which keeps each source's functions together).
# Functions added since the file was made are simply laid out before the listed ones; run this
# again after large changes.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"
FRAMES="${2:-300}"
BUNDLES="${3:-SampleBundle AppBundle}"
PLAYER="$BUILD_DIR/bin/zolva-player"
OUT=Classes/Main/zolva-player.code-order
if [ ! -x "$PLAYER" ]; then
  echo "order_code: build zolva-player and the bundles first" >&2
  exit 2
fi
for bundle in $BUNDLES; do
  if [ ! -d "$BUILD_DIR/$bundle" ]; then
    echo "order_code: build $bundle first ($BUILD_DIR/$bundle)" >&2
    exit 2
  fi
done
command -v valgrind >/dev/null || { echo "order_code: needs valgrind (apt-get install valgrind)" >&2; exit 2; }
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The first part ends where the start-up code is released, the second where the load's code is;
# the last is written at the exit.
# The runs side by side, each under valgrind on one core.
for bundle in $BUNDLES; do
  WAFFLE_PLATFORM=surfaceless_egl valgrind --tool=callgrind --demangle=no --dump-before=_Z22ReleaseStartupOnlyCodev \
    --dump-before=_Z19ReleaseLoadOnlyCodev --callgrind-out-file="$WORK/profile-$bundle" \
    "$PLAYER" "$BUILD_DIR/$bundle" --headless --frames "$FRAMES" --temporary-sandbox >"$WORK/run-$bundle.log" 2>&1 &
  echo "$! $bundle" >>"$WORK/runs"
done
while read -r pid bundle; do
  wait "$pid" || {
    echo "order_code: the profiled run of $bundle failed" >&2
    tail -20 "$WORK/run-$bundle.log" >&2
    exit 1
  }
  if [ ! -f "$WORK/profile-$bundle.1" ]; then
    echo "order_code: the run of $bundle never reached ReleaseStartupOnlyCode (the profile has no start-up part)" >&2
    exit 1
  fi
  # A run whose first scene is still behind the splash at its last frame (the app's, slowed down
  # by valgrind) never gives back the load's code: all it ran after its start-up counts as after.
  if [ ! -f "$WORK/profile-$bundle.2" ]; then
    echo "order_code: the run of $bundle ended before ReleaseLoadOnlyCode; its frames and load count as after the first frame" >&2
    : >"$WORK/profile-$bundle.2"
  fi
done <"$WORK/runs"

# The functions of the player one part of the profile executed. Each part names each object and
# function once, with an id the later lines repeat alone.
executed() {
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
  ' "$1" | sed "s/'[0-9]*$//" | sort -u
}
# A function goes with a part only where no run executes it in a later one (the sets below take
# out what a later part of any run executes).
for bundle in $BUNDLES; do
  executed "$WORK/profile-$bundle.1"
done | sort -u >"$WORK/startup"
for bundle in $BUNDLES; do
  executed "$WORK/profile-$bundle.2"
done | sort -u >"$WORK/load"
for bundle in $BUNDLES; do
  executed "$WORK/profile-$bundle"
done | sort -u >"$WORK/after"

# Every name at an executed address, in address order: a constructor's section is named after one
# of its aliases. $1 lists the addresses to take, $2 those to leave out.
nm --defined-only "$PLAYER" | awk '$2 ~ /^[tTwW]$/ { print $1, $3 }' | sort >"$WORK/symbols"
addresses() { awk 'NR == FNR { want[$1] = 1; next } ($2 in want) { print $1 }' "$1" "$WORK/symbols" | sort -u; }
addresses "$WORK/after" >"$WORK/after.at"
addresses "$WORK/load" | comm -23 - "$WORK/after.at" >"$WORK/load.at"
addresses "$WORK/startup" | comm -23 - "$WORK/after.at" | comm -23 - "$WORK/load.at" >"$WORK/startup.at"
sections() {
  awk 'NR == FNR { at[$1] = 1; next } { sym[FNR] = $0 }
       END { for (i = 1; i in sym; ++i) { split(sym[i], f, " "); if ((f[1] in at) && !seen[f[2]]++) print ".text." f[2] } }' \
    "$1" "$WORK/symbols" | grep -v -e '^\.text\._GLOBAL__sub_I_' -e '^\.text\.main$' -e '^\.text\.zolva_startup_only_code_' -e '^\.text\.zolva_load_only_code_'
}
{
  sections "$WORK/after.at"
  echo '.text.zolva_load_only_code_begin'
  sections "$WORK/load.at"
  echo '.text.zolva_load_only_code_end'
  echo '.text.zolva_startup_only_code_begin'
  # The static initialisers (and main): each sits in a section of its own under .text.startup.
  echo '.text.startup.*'
  sections "$WORK/startup.at"
  echo '.text.zolva_startup_only_code_end'
} >"$OUT"
echo "order_code: $(wc -l <"$WORK/after.at") functions executed after the first frame, $(wc -l <"$WORK/load.at") by the rest of the start-up only and $(wc -l <"$WORK/startup.at") by its first part only, $(wc -l <"$OUT") sections written to $OUT"
