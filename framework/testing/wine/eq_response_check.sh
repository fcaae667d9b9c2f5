#!/usr/bin/env bash
# The equaliser's responses through its Windows .clap equal the Linux ones bit for bit: the
# impulse responses of static band settings (every band type and slope, extreme gains and Q)
# at three sample rates. (Dynamic bands follow the signal through exp and pow of each
# system's C library: wine.linux_state.brimholt_eq.heavy compares those.)
# usage: eq_response_check.sh <linux render tool> <linux .clap> <windows render tool>
#          <windows .clap> <work folder> <states folder> <wine runner...>
set -euo pipefail
linux_tool=$1 linux_clap=$2 windows_tool=$3 windows_clap=$4 work=$5 states=$6
shift 6
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
checked=0
for state in "$states"/*.json; do
  for rate in 44100 48000 96000; do
    name=$(basename "$state" .json).$rate
    LIMIT_DB=exact RENDER_ARGS="--rate $rate --frames 16384" bash "$here/cross_render_check.sh" "$linux_tool" "$linux_clap" \
      "$windows_tool" "$windows_clap" "$work/$name" "$state" impulse "$@"
    checked=$((checked + 1))
  done
done
echo "$checked impulse responses equal"
