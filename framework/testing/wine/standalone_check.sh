#!/usr/bin/env bash
# A product's Windows standalone program under Wine: asked for JACK it fails with the reason
# (no libjack64.dll here) and status 1, asked for WASAPI likewise (not built yet); on the
# dummy back end it processes until Ctrl+C
# (Wine delivers SIGINT to a console program as a console control event) and exits with 0.
# usage: standalone_check.sh <program.exe> <wine runner...>
set -euo pipefail
program=$1
shift
runner=("$@")
log=$(mktemp)
trap 'rm -f "$log"' EXIT

status=0
"${runner[@]}" "$program" --backend jack >"$log" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "libjack64.dll" "$log"; then
  echo "FAIL: --backend jack gave status $status:" >&2
  cat "$log" >&2
  exit 1
fi

status=0
"${runner[@]}" "$program" --backend wasapi >"$log" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q "WASAPI" "$log" || grep -q "only available on Windows" "$log"; then
  echo "FAIL: --backend wasapi gave status $status:" >&2
  cat "$log" >&2
  exit 1
fi

"${runner[@]}" "$program" --backend dummy >"$log" 2>&1 &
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
