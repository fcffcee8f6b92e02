#!/usr/bin/env bash
# Checks of the shell program that need more than one command.
#   RunShellCheck.sh sigterm <player> <bundle>   SIGTERM during a run ends it cleanly (status 0)
#   RunShellCheck.sh info <player> <bundle> <work> a damaged Info.plist is refused (status 1)
#   RunShellCheck.sh window <player> <bundle> <work> <session>   the window mode under Xvfb
#   RunShellCheck.sh sandbox <player> <bundle> <work>   the default sandbox is kept between runs,
#                                                       private, and a planted link is refused
set -u
mode=$1 player=$2 bundle=$3
case "$mode" in
sigterm)
  out=$(mktemp)
  trap 'rm -f "$out"' EXIT
  "$player" "$bundle" --temporary-sandbox --headless --frames 100000000 > "$out" 2>&1 &
  pid=$!
  # Wait (bounded) until the frames run, then ask the process to terminate.
  for _ in $(seq 1 100); do grep -q "applicationDidBecomeActive" "$out" && break; sleep 0.1; done
  sleep 0.5
  kill -TERM "$pid"
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid"; echo "the player did not end after SIGTERM"; exit 1; fi
  wait "$pid"; status=$?
  cat "$out"
  grep -q -- "-> applicationWillTerminate()" "$out" || { echo "no termination trace"; exit 1; }
  grep -q "Player ran" "$out" || { echo "no run summary"; exit 1; }
  [ "$status" = 0 ] || { echo "exit status $status, expected 0"; exit 1; }
  ;;
info)
  work=$4
  rm -rf "$work"; mkdir -p "$work"; cp -r "$bundle/Data" "$work/"
  printf '<?xml version="1.0"?><plist version="1.0"><dict><key>CFBundleName</key><string>x</dict>' > "$work/Info.plist"
  out=$("$player" "$work" --temporary-sandbox --headless --frames 2 2>&1); status=$?
  echo "$out"
  [ "$status" = 1 ] || { echo "exit status $status, expected 1"; exit 1; }
  grep -q "The bundle's Info.plist cannot be used" <<< "$out" || { echo "no message about the Info.plist"; exit 1; }
  ;;
window)
  work=$4 session=$5
  if ! command -v xvfb-run > /dev/null; then
    echo "SKIPPED: Xvfb is not installed, so the window mode cannot be tried (tools/setup.sh installs xvfb)"
    exit 77
  fi
  rm -rf "$work"; mkdir -p "$work"
  out=$(timeout 120 xvfb-run -a "$player" "$bundle" --temporary-sandbox --window --frames 20 --input "$session" --capture "$work" --capture-every 5 --clear-color 10,20,30 2>&1); status=$?
  echo "$out"
  [ "$status" = 0 ] || { echo "exit status $status, expected 0"; exit 1; }
  grep -q "Window showed" <<< "$out" || { echo "the window showed no frames"; exit 1; }
  grep -q -- "-> applicationWillResignActive()" <<< "$out" || { echo "no resign trace"; exit 1; }
  ls "$work"/frame-*.png > /dev/null || { echo "no captures"; exit 1; }
  ;;
sandbox)
  work=$4
  rm -rf "$work"; mkdir -p "$work/data" "$work/outside"
  export XDG_DATA_HOME="$work/data"
  "$player" "$bundle" --headless --frames 2 > "$work/out" 2>&1 || { cat "$work/out"; echo "first run failed"; exit 1; }
  # One folder for the application (named by its bundle identifier, else its bundle folder).
  app=$(find "$work/data/zolva-player" -mindepth 1 -maxdepth 1 -type d)
  [ -n "$app" ] && [ "$(wc -l <<< "$app")" = 1 ] || { echo "no single application folder: '$app'"; exit 1; }
  for d in "$work/data/zolva-player" "$app" "$app/Documents" "$app/Library" "$app/Caches"; do
    [ "$(stat -c %a "$d")" = 700 ] || { echo "$d is not private"; exit 1; }
  done
  echo kept > "$app/Documents/marker"
  "$player" "$bundle" --headless --frames 2 > "$work/out" 2>&1 || { cat "$work/out"; echo "second run failed"; exit 1; }
  [ "$(cat "$app/Documents/marker" 2>/dev/null)" = kept ] || { echo "the sandbox was not kept between runs"; exit 1; }
  # A link planted where the sandbox goes: refused, nothing is made where it points.
  rm -rf "$work/data/zolva-player"; ln -s "$work/outside" "$work/data/zolva-player"
  out=$("$player" "$bundle" --headless --frames 2 2>&1); status=$?
  echo "$out"
  [ "$status" = 1 ] || { echo "exit status $status with a planted link, expected 1"; exit 1; }
  grep -q "The sandbox cannot be used" <<< "$out" || { echo "no message about the sandbox"; exit 1; }
  [ -z "$(ls -A "$work/outside")" ] || { echo "the player wrote through the planted link"; exit 1; }
  # A temporary sandbox goes with the run.
  out=$("$player" "$bundle" --temporary-sandbox --headless --frames 2 --verbose 2>&1) || { echo "$out"; echo "temporary run failed"; exit 1; }
  temp=$(sed -n 's/^Sandbox: //p' <<< "$out" | head -1)
  [ -n "$temp" ] && [ ! -e "$temp" ] || { echo "the temporary sandbox '$temp' was left behind"; exit 1; }
  ;;
*)
  echo "unknown check $mode"; exit 2 ;;
esac
