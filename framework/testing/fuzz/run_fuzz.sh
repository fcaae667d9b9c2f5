#!/usr/bin/env bash
# Runs one fuzz target as a test:
#   1. replays every input of its regression folder (each must pass);
#   2. fuzzes for a bounded time from its seeds: the committed corpus, the seeds the target
#      writes from the product itself (product targets), and what earlier runs found.
# Any crash, failed check, leak, timeout (-timeout) or out-of-memory (-rss_limit_mb) fails
# the test; libFuzzer saves the input under <work>/artifacts/ and the path is printed. Copy
# it into the regression folder once the fault is mended.
# With expect "find" (a planted-fault fixture) it is the other way round: the test passes
# only when the bounded run fails and saves an input.
# BRIMHOLT_FUZZ_SECONDS in the environment overrides <seconds> (the README's longer run).
# usage: run_fuzz.sh <target> product|parser pass|find <seconds> <corpus> <regressions> <work>
set -uo pipefail
target=$1 kind=$2 expect=$3 seconds=${BRIMHOLT_FUZZ_SECONDS:-$4} corpus=$5 regressions=$6 work=$7
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$target")
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048)

# What earlier runs found is kept for the next (in the build tree), except for a fixture,
# whose fault must be found from its seeds alone.
[ "$expect" = find ] && rm -rf "$work/found"
mkdir -p "$work/found" "$work/artifacts"
rm -rf "$work/seeds" "$work/artifacts"/*
dict="$here/json.dict"
if [ "$kind" = product ]; then
  BRIMHOLT_FUZZ_WRITE_SEEDS="$work/seeds" "$target" || { echo "$name: could not write its seeds" >&2; exit 1; }
  dict="$work/seeds/json.dict"
fi

if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions" 2>/dev/null)" ]; then
  if ! "$target" "${limits[@]}" "$regressions"/* >"$work/replay.log" 2>&1; then
    cat "$work/replay.log" >&2
    echo "$name: a regression input fails again (above)" >&2
    exit 1
  fi
  echo "$name: $(ls -A "$regressions" | wc -l) regression inputs replayed"
fi

dirs=("$work/found")
[ -d "$corpus" ] && dirs+=("$corpus")
[ -d "$work/seeds/corpus" ] && dirs+=("$work/seeds/corpus")
dict_arg=()
[ -f "$dict" ] && dict_arg=(-dict="$dict")
"$target" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 "${dict_arg[@]}" \
  -artifact_prefix="$work/artifacts/" "${dirs[@]}" >"$work/fuzz.log" 2>&1
status=$?
artifacts=$(ls -A "$work/artifacts" 2>/dev/null)

if [ "$expect" = find ]; then
  if [ $status -ne 0 ] && [ -n "$artifacts" ]; then
    echo "$name: the planted fault was found: $work/artifacts/$artifacts"
    grep -m1 -E "runtime error|ERROR: AddressSanitizer|fuzz check failed" "$work/fuzz.log"
    exit 0
  fi
  tail -n 20 "$work/fuzz.log" >&2
  echo "$name: the planted fault was NOT found within $seconds s" >&2
  exit 1
fi

if [ $status -ne 0 ]; then
  tail -n 60 "$work/fuzz.log" >&2
  echo "$name: failed; input saved as: $(for a in $artifacts; do printf '%s ' "$work/artifacts/$a"; done)" >&2
  echo "  (mend the fault, then copy the input into $regressions)" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$work/fuzz.log" | tr '\n' ' '
echo
