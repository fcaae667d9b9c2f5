#!/usr/bin/env bash
# The WASAPI back end end to end under Wine. A private PulseAudio server holds two null sinks,
# "Brimholt test input" and "Brimholt test output"; Wine shows them as render endpoints and
# their monitors as capture endpoints. The program, left to choose its back end (no JACK
# here), runs on WASAPI, captures the input sink's monitor and renders into the output sink;
# a 1 kHz tone played into the input sink comes out of the output sink at the level the
# plug-in gives it (`gain_db`). Then the output sink goes away and comes back: the program
# opens it again and plays on. Last it goes away for good: the program stops with the
# reason and status 1, not a crash.
# usage: wasapi_check.sh <program.exe> <gain_db> <wine runner...>
set -euo pipefail
program=$1
gain_db=$2
shift 2
runner=("$@")

for tool in pulseaudio pactl pacat parec; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found (scripts/setup installs it)" >&2; exit 1; }
done

dir=$(mktemp -d)
server_pid="" program_pid="" recorder_pid=""
cleanup() {
  for pid in $recorder_pid $program_pid; do kill -KILL "$pid" 2>/dev/null || true; done
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- program" >&2
  cat "$dir/program.log" >&2 2>/dev/null || true
  echo "--- sound server" >&2
  tail -20 "$dir/server.log" >&2 2>/dev/null || true
  exit 1
}

mkdir -p "$dir/home" "$dir/run"
export PULSE_SERVER="unix:$dir/native"
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
  --use-pid-file=no --log-target=stderr \
  -L "module-native-protocol-unix socket=$dir/native auth-anonymous=1" >"$dir/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "the sound server did not start"

# A null sink (its monitor is the matching capture endpoint) named for Wine by its description.
load_sink() {
  pactl load-module module-null-sink "sink_name=$1" rate=44100 "sink_properties='device.description=\"$2\"'" \
    >/dev/null || fail "could not make the sink $1"
}
load_output() { load_sink brim_test_out "Brimholt test output"; }
load_sink brim_test_in "Brimholt test input"
load_output
unload_output() {
  local module
  module=$(pactl list short modules | awk '/sink_name=brim_test_out/ {print $1}')
  [ -n "$module" ] || fail "no output sink to remove"
  pactl unload-module "$module"
}

# Seconds of a 1 kHz sine at half scale on both channels, 16-bit little-endian at 44.1 kHz.
tone() {
  LC_ALL=C awk -v seconds="$1" 'BEGIN {
    n = int(44100 * seconds)
    for (i = 0; i < n; i++) {
      v = int(16384 * sin(2 * 3.14159265358979 * 1000 * i / 44100))
      if (v < 0) v += 65536
      lo = v % 256; hi = int(v / 256)
      printf "%c%c%c%c", lo, hi, lo, hi
    }
  }'
}

# Plays a tone into the input sink while recording the output sink; prints how many 0.1 s
# windows came out at the expected level (within 0.5 dB on both channels), how many were
# louder than that, and the zero crossings per second in the first channel of those windows.
play_and_measure() {
  parec -d brim_test_out.monitor --raw --format=s16le --rate=44100 --channels=2 >"$dir/out.raw" &
  recorder_pid=$!
  sleep 0.3
  tone "$1" | pacat -d brim_test_in --raw --format=s16le --rate=44100 --channels=2
  sleep 0.5
  kill "$recorder_pid" 2>/dev/null || true
  wait "$recorder_pid" 2>/dev/null || true
  recorder_pid=""
  od -An -v -td2 -w4 "$dir/out.raw" | awk -v gain_db="$gain_db" '
    BEGIN { want = 0.5 / sqrt(2) * 10 ^ (gain_db / 20); lo = want * 10 ^ (-0.5 / 20); hi = want * 10 ^ (0.5 / 20) }
    {
      l = $1 / 32768; r = $2 / 32768
      sl += l * l; sr += r * r
      if (prev < 0 && l >= 0) x++
      prev = l; n++
      if (n == 4410) {
        a = sqrt(sl / n); b = sqrt(sr / n)
        if (a >= lo && a <= hi && b >= lo && b <= hi) { good++; crossings += x }
        else if (a > hi || b > hi) loud++
        sl = 0; sr = 0; n = 0; x = 0
      }
    }
    END { printf "%d %d %.0f\n", good, loud, good ? crossings / (good * 0.1) : 0 }'
}

check_level() {
  local seconds=$1 min_windows=$2 good loud rate
  read -r good loud rate < <(play_and_measure "$seconds")
  echo "${seconds} s of tone: $good windows of 0.1 s at the expected level, $loud louder, $rate crossings per second"
  [ "$good" -ge "$min_windows" ] || fail "$good windows at the expected level (want $min_windows)"
  [ "$loud" -eq 0 ] || fail "$loud windows louder than expected"
  [ "$rate" -ge 980 ] && [ "$rate" -le 1020 ] || fail "the tone came out at $rate crossings per second"
}

wait_for() {
  local text=$1
  for _ in $(seq 1 200); do
    grep -q -e "$text" "$dir/program.log" && return 0
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended while waiting for \"$text\""
    sleep 0.1
  done
  fail "no \"$text\" from the program"
}

export BRIMHOLT_WINE_DLL_OVERRIDES="winealsa.drv=d"
"${runner[@]}" "$program" --backend auto --input-device "Monitor of Brimholt test input" \
  --output-device "Brimholt test output" --input-latency 0.05 >"$dir/program.log" 2>&1 &
program_pid=$!
# Running: processing with its editor window open, or without one where none can open.
wait_for "until SIGINT or SIGTERM\|Opening the editor window"
grep -q "Could not initialize the JACK backend: " "$dir/program.log" || fail "JACK was not tried first"
grep -q "WASAPI output \"Brimholt test output\" at 44100 Hz" "$dir/program.log" || fail "not running on WASAPI"
grep -q "WASAPI input \"Monitor of Brimholt test input\"" "$dir/program.log" || fail "no WASAPI input"
if grep -q "Falling back" "$dir/program.log"; then fail "fell back to the dummy back end"; fi

# Wine's sound clock starts late: a second and a half of tone gives at least one steady second.
check_level 2.5 10

# The output goes away and comes back: the program opens it again and plays on.
unload_output
load_output
wait_for "running again on \"Brimholt test output\""
check_level 2.0 6

# Gone for good: the program gives up with the reason.
unload_output
status=0
for _ in $(seq 1 150); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program kept running without its output device"
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 1 ] || fail "the program ended with status $status"
grep -q "The WASAPI audio stream stopped: the output \"Brimholt test output\" stopped" "$dir/program.log" ||
  fail "no message about the lost output"
cat "$dir/program.log"
