#!/usr/bin/env bash
# The player as a whole against the same OpenGL ES work without the engine: the player's calls,
# recorded once with apitrace, replayed by eglretrace on Mesa's surfaceless platform.
#
#   bash Benchmarks/Player/compare_with_replay.sh [BUILD_DIR] [RUNS] [BUNDLE]
#
# Runs build/bin/zolva-player on build/SampleBundle (or build/BUNDLE: AppBundle for the app) with
# --headless --temporary-sandbox, with 0 and with 300 display-link frames, untraced, alternating
# with the replays of traces of the same two runs, RUNS times each (default 5), and prints the
# medians and the ratios player/replay of:
#   - start-up to first frame: wall time from the launch to the present of the start-up frame (the
#     first scene, loaded) in the 0-frame run, clocked by first_present_clock.c preloaded into both
#     programs; beside it the 0-frame run's whole wall time, which adds the tear-down and the exit,
#     the fastest runs' ratio and the 1-frame run's wall time (start-ups on a shared machine vary by
#     more than the goal's margin);
#   - 300 frames: CPU time (user + system) of the 300-frame run less that of the 0-frame run;
#   - peak memory: maximum resident set size of the 300-frame run.
# Needs Debian's apitrace (apitrace, eglretrace): installed here when missing (as root), since the
# tests never run this script and tools/setup.sh does not carry it.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR="${1:-build}"
RUNS="${2:-5}"
PLAYER="$BUILD_DIR/bin/zolva-player"
BUNDLE="$BUILD_DIR/${3:-SampleBundle}"
FRAMES=300

if [ ! -x "$PLAYER" ] || [ ! -d "$BUNDLE" ]; then
  echo "compare_with_replay: build zolva-player and the bundle first ($PLAYER, $BUNDLE)" >&2
  exit 2
fi
if ! command -v apitrace >/dev/null || ! command -v eglretrace >/dev/null; then
  if [ "$(id -u)" = "0" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends apitrace >/dev/null
  else
    echo "compare_with_replay: needs apitrace (apt-get install apitrace)" >&2
    exit 2
  fi
fi
if [ ! -x /usr/bin/time ]; then
  echo "compare_with_replay: needs /usr/bin/time (apt-get install time)" >&2
  exit 2
fi
if ! command -v cc >/dev/null; then
  echo "compare_with_replay: needs a C compiler (cc) for the first-present clock" >&2
  exit 2
fi

export WAFFLE_PLATFORM=surfaceless_egl
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cc -O2 -shared -fPIC -o "$WORK/first_present_clock.so" Benchmarks/Player/first_present_clock.c -ldl

player_args() { echo "$BUNDLE --headless --frames $1 --temporary-sandbox"; }

# Traces of the 1-frame and 300-frame runs.
for n in 0 1 "$FRAMES"; do
  # shellcheck disable=SC2046
  apitrace trace --api egl --output "$WORK/player-$n.trace" "$PLAYER" $(player_args "$n") >"$WORK/trace-$n.log" 2>&1 || {
    echo "compare_with_replay: the traced player run failed (see below)" >&2
    tail -20 "$WORK/trace-$n.log" >&2
    exit 1
  }
done
echo "traces: $(stat -c %s "$WORK/player-0.trace"), $(stat -c %s "$WORK/player-1.trace") and $(stat -c %s "$WORK/player-$FRAMES.trace") bytes"

# One measured run: "wall cpu maxrss_kib launch" of the command. The wall time is taken by the
# shell to the microsecond (time's own has 10 ms steps, a twentieth of a start-up).
measure() {
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%U %S %M" -o "$WORK/time.txt" "$@" >/dev/null 2>&1 || return 1
  local end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" '{ printf "%.4f %.3f %s %s\n", e - s, $1 + $2, $3, s }' "$WORK/time.txt"
}

# One measured start-up: "first_present wall cpu" of the command, the first two from its launch,
# with the clock preloaded (for the run's own commands too, which never look up glFlush).
measure_start() {
  rm -f "$WORK/present.txt"
  local wall cpu launch
  read -r wall cpu _ launch < <(FIRST_PRESENT_FILE="$WORK/present.txt" LD_PRELOAD="$WORK/first_present_clock.so" measure "$@") || return 1
  [ -s "$WORK/present.txt" ] || { echo "compare_with_replay: no frame was presented (no glFlush)" >&2; return 1; }
  awk -v s="$launch" -v w="$wall" -v c="$cpu" '{ printf "%.4f %s %s\n", $1 - s, w, c }' "$WORK/present.txt"
}

declare -a pf0 pw0 pc0 pw1 pc300 pm300 rf0 rw0 rc0 rw1 rc300 rm300
for ((i = 0; i < RUNS; ++i)); do
  # shellcheck disable=SC2046
  read -r f w c < <(measure_start "$PLAYER" $(player_args 0)) || { echo "compare_with_replay: player run failed" >&2; exit 1; }
  pf0+=("$f"); pw0+=("$w"); pc0+=("$c")
  read -r f w c < <(measure_start eglretrace --headless "$WORK/player-0.trace") || { echo "compare_with_replay: replay failed" >&2; exit 1; }
  rf0+=("$f"); rw0+=("$w"); rc0+=("$c")
  # shellcheck disable=SC2046
  read -r w _ _ _ < <(measure "$PLAYER" $(player_args 1)) || { echo "compare_with_replay: player run failed" >&2; exit 1; }
  pw1+=("$w")
  read -r w _ _ _ < <(measure eglretrace --headless "$WORK/player-1.trace") || { echo "compare_with_replay: replay failed" >&2; exit 1; }
  rw1+=("$w")
done
# The long runs after every short one: a short run right after a long one met a machine still busy
# with it (start-ups varied up to twofold).
for ((i = 0; i < RUNS; ++i)); do
  # shellcheck disable=SC2046
  read -r _ c m _ < <(measure "$PLAYER" $(player_args "$FRAMES")) || { echo "compare_with_replay: player run failed" >&2; exit 1; }
  pc300+=("$c"); pm300+=("$m")
  read -r _ c m _ < <(measure eglretrace --headless "$WORK/player-$FRAMES.trace") || { echo "compare_with_replay: replay failed" >&2; exit 1; }
  rc300+=("$c"); rm300+=("$m")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
range() { printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%s-%s", lo, hi }'; }
least() { printf '%s\n' "$@" | sort -g | head -1; }

P_START=$(median "${pf0[@]}"); R_START=$(median "${rf0[@]}")
P_WHOLE=$(median "${pw0[@]}"); R_WHOLE=$(median "${rw0[@]}")
P_ONE=$(median "${pw1[@]}"); R_ONE=$(median "${rw1[@]}")
P_LEAST=$(least "${pf0[@]}"); R_LEAST=$(least "${rf0[@]}")
P_FRAMES=$(awk -v a="$(median "${pc300[@]}")" -v b="$(median "${pc0[@]}")" 'BEGIN { print a - b }')
R_FRAMES=$(awk -v a="$(median "${rc300[@]}")" -v b="$(median "${rc0[@]}")" 'BEGIN { print a - b }')
P_MEM=$(median "${pm300[@]}"); R_MEM=$(median "${rm300[@]}")

echo "ranges: start-up player $(range "${pf0[@]}") s, replay $(range "${rf0[@]}") s; whole 0-frame run player $(range "${pw0[@]}") s, replay $(range "${rw0[@]}") s; one frame player $(range "${pw1[@]}") s, replay $(range "${rw1[@]}") s"
echo "player: $P_START s to the first frame, $P_FRAMES CPU-s for the frames, $P_MEM KiB; replay: $R_START s, $R_FRAMES CPU-s, $R_MEM KiB"
awk -v ps="$P_START" -v rs="$R_START" -v pw="$P_WHOLE" -v rw="$R_WHOLE" -v pl="$P_LEAST" -v rl="$R_LEAST" -v p1="$P_ONE" -v r1="$R_ONE" -v pf="$P_FRAMES" -v rf="$R_FRAMES" -v pm="$P_MEM" -v rm="$R_MEM" -v runs="$RUNS" 'BEGIN {
  # The ratios first: a ">" among print arguments would be an output redirection.
  start = rs > 0 ? ps / rs : 0
  whole = rw > 0 ? pw / rw : 0
  one = r1 > 0 ? p1 / r1 : 0
  least = rl > 0 ? pl / rl : 0
  frames = rf > 0 ? pf / rf : 0
  memory = rm > 0 ? pm / rm : 0
  printf "medians of %d runs each, player / replay (goal):\n", runs
  printf "  start-up to first frame (wall)  %7.4f s / %7.4f s = %.2fx (1.15x)\n", ps, rs, start
  printf "  start-up, fastest runs           %7.4f s / %7.4f s = %.2fx\n", pl, rl, least
  printf "  whole 0-frame run, with its exit %7.4f s / %7.4f s = %.2fx\n", pw, rw, whole
  printf "  with one display-link frame     %7.4f s / %7.4f s = %.2fx\n", p1, r1, one
  printf "  300 frames (CPU, user+system)   %7.3f s / %7.3f s = %.2fx (1.05x)\n", pf, rf, frames
  printf "  peak memory (max RSS)           %7.1f MiB / %7.1f MiB = %.2fx (1.1x)\n", pm / 1024, rm / 1024, memory
}'
