#!/usr/bin/env bash
# A product's Windows standalone program under Wine on a machine with no JACK and no audio
# device: asked for JACK it fails with the reason (no libjack64.dll here) and status 1, asked
# for WASAPI likewise (no device); left to choose, it says why JACK and WASAPI failed and
# that it falls back to the dummy back end, in that order, and processes until Ctrl+C (Wine
# delivers SIGINT to a console program as a console control event) and exits with 0.
# usage: standalone_check.sh <program.exe> <wine runner...>
set -euo pipefail
program=$1
shift
runner=("$@")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# No display either: the program's window is the editor-window tests' (wine.editor_windows);
# here it runs without one, so what is checked is the start-up chain and the stop.
unset DISPLAY
# No audio device: no sound server to reach, and Wine's ALSA driver kept out.
export PULSE_SERVER=unix:/nonexistent/brimholt-no-server
export BRIMHOLT_WINE_DLL_OVERRIDES="winealsa.drv=d"

status=0
"${runner[@]}" "$program" --backend jack >"$log" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "libjack64.dll" "$log"; then
  echo "FAIL: --backend jack gave status $status:" >&2
  cat "$log" >&2
  exit 1
fi

status=0
"${runner[@]}" "$program" --backend wasapi >"$log" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "Could not initialize the WASAPI backend: there is no audio" "$log"; then
  echo "FAIL: --backend wasapi gave status $status:" >&2
  cat "$log" >&2
  exit 1
fi

"${runner[@]}" "$program" --backend auto >"$log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  grep -qi "dummy" "$log" && break
  sleep 0.1
done
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: the program ended on its own:" >&2
  cat "$log" >&2
  exit 1
fi
# The runner execs wine, which runs the program in its own process: signal them all.
kill -INT "$pid" 2>/dev/null || true
status=0
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid" 2>/dev/null || true
  echo "FAIL: the program did not stop on Ctrl+C:" >&2
  cat "$log" >&2
  exit 1
fi
wait "$pid" || status=$?
cat "$log"
if [ "$status" -ne 0 ]; then
  echo "FAIL: the program exited with $status after Ctrl+C" >&2
  exit 1
fi
grep -q "Stopping on" "$log" || { echo "FAIL: no stop message" >&2; exit 1; }
# The start-up chain, in order.
chain=$(grep -o -e "Could not initialize the JACK backend: " -e "Could not initialize the WASAPI backend: " \
  -e "Falling back to the dummy audio backend, audio and MIDI will not work" "$log" | tr '\n' '|')
expected="Could not initialize the JACK backend: |Could not initialize the WASAPI backend: |"
expected+="Falling back to the dummy audio backend, audio and MIDI will not work|"
if [ "$chain" != "$expected" ]; then
  echo "FAIL: the start-up messages were: $chain" >&2
  exit 1
fi
