#!/usr/bin/env bash
# Checks of the shell program that need more than one command.
#   RunShellCheck.sh sigterm <player> <bundle>   SIGTERM during a run ends it cleanly (status 0)
#   RunShellCheck.sh info <player> <bundle> <work> a damaged Info.plist is refused (status 1)
#   RunShellCheck.sh window <player> <bundle> <work> <session>   the window mode under Xvfb
set -u
mode=$1 player=$2 bundle=$3
case "$mode" in
sigterm)
  out=$(mktemp)
  "$player" "$bundle" --headless --frames 100000000 > "$out" 2>&1 &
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
  out=$("$player" "$work" --headless --frames 2 2>&1); status=$?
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
  out=$(timeout 120 xvfb-run -a "$player" "$bundle" --window --frames 20 --input "$session" --capture "$work" --capture-every 5 --clear-color 10,20,30 2>&1); status=$?
  echo "$out"
  [ "$status" = 0 ] || { echo "exit status $status, expected 0"; exit 1; }
  grep -q "Window showed" <<< "$out" || { echo "the window showed no frames"; exit 1; }
  grep -q -- "-> applicationWillResignActive()" <<< "$out" || { echo "no resign trace"; exit 1; }
  ls "$work"/frame-*.png > /dev/null || { echo "no captures"; exit 1; }
  ;;
*)
  echo "unknown check $mode"; exit 2 ;;
esac
