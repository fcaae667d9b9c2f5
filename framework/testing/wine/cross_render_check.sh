#!/usr/bin/env bash
# A product's Linux and Windows builds against each other: the Linux .clap starts from a
# state (its default, or a state file) and saves it; the Windows .clap loads that state,
# must save it back byte for byte and render the same signal to the same bits; the Linux
# .clap then loads the Windows save and must render the Windows bits again.
# Where the two builds' C libraries round an elementary function (cos, pow, exp) differently
# in a product's coefficient maths, the renders cannot be the same bits; they must then agree
# to within LIMIT_DB (default -100 dB) of the peak, and the check says by how much they
# differ. Outputs of a different state, setting or signal path differ by far more.
# LIMIT_DB=exact allows no difference at all.
# usage: cross_render_check.sh <linux render tool> <linux .clap> <windows render tool>
#          <windows .clap> <work prefix> <state file or ""> <signal> <wine runner...>
set -euo pipefail
linux_tool=$1 linux_clap=$2 windows_tool=$3 windows_clap=$4 work=$5 state=$6 signal=$7
shift 7
wine_runner=("$@")
mkdir -p "$(dirname "$work")"
rm -f "$work".*

fail() { echo "FAIL: $*" >&2; exit 1; }
render_linux() { "$linux_tool" "$linux_clap" "$@"; }
render_windows() { "${wine_runner[@]}" "$windows_tool" "$windows_clap" "$@"; }

extra=(--signal "$signal")
[ -n "${RENDER_ARGS:-}" ] && read -r -a more <<<"$RENDER_ARGS" && extra+=("${more[@]}")

if [ -n "$state" ]; then
  render_linux "$work.linux" --state "$state" "${extra[@]}" || fail "the Linux .clap did not render"
else
  render_linux "$work.linux" "${extra[@]}" || fail "the Linux .clap did not render"
fi
render_windows "$work.windows" --state "$work.linux.state.json" "${extra[@]}" ||
  fail "the Windows .clap did not load the Linux state or did not render"
cmp -s "$work.linux.state.json" "$work.windows.state.json" ||
  fail "the Windows .clap saves the Linux state differently: $work.linux.state.json vs $work.windows.state.json"
limit=${LIMIT_DB:--100}
if [ "$limit" = exact ]; then
  same() { cmp "$1" "$2" && echo "bit-identical"; }
else
  same() { "$linux_tool" --compare "$1" "$2" "$limit"; }
fi
same "$work.linux.f32" "$work.windows.f32" ||
  fail "Windows output from the Linux state differs from the Linux output ($work.linux.f32 vs $work.windows.f32)"

render_linux "$work.back" --state "$work.windows.state.json" "${extra[@]}" ||
  fail "the Linux .clap did not load the Windows state"
# The Linux build from the state the Windows one saved renders its own output again, bit for bit.
cmp "$work.linux.f32" "$work.back.f32" || fail "the Linux .clap renders the Windows save differently from its own"
same "$work.windows.f32" "$work.back.f32" ||
  fail "Linux output from the Windows state differs from the Windows output"
bytes=$(stat -c %s "$work.linux.f32")
[ "$bytes" -gt 0 ] || fail "the renders hold no audio"
echo "same state from both builds, both ways"
