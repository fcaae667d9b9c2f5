#!/usr/bin/env bash
# Runs a command against a private, headless X server and stops the server afterwards.
# usage: with_xvfb.sh <command> [args...]
#
# Xvfb picks a free display number itself (-displayfd), so any number of runs can share the
# machine; DISPLAY is set for the command only. The exit status is the command's. When Xvfb
# cannot start, the reason is printed and the status is 1.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: with_xvfb.sh <command> [args...]" >&2
  exit 2
fi
# Listing a GoogleTest executable's tests needs no display: run it as it is.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    exec "$@"
  fi
done

if ! command -v Xvfb >/dev/null; then
  echo "with_xvfb.sh: Xvfb not found (install the xvfb package: scripts/setup)" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brimholt-xvfb.XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$work/display"
# The server writes its display number to fd 3 once it accepts connections.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 </dev/null &
xvfb_pid=$!

display=""
if ! read -r -t 30 display <"$work/display" || [ -z "$display" ]; then
  echo "with_xvfb.sh: Xvfb did not start; its log:" >&2
  cat "$work/xvfb.log" >&2 || true
  exit 1
fi

status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
