#!/usr/bin/env bash
# Runs Ardour 7's VST3 scanner on one bundle, the way Ardour indexes plug-ins, and fails on
# a non-zero exit, any error line, or a report without the class.
# usage: ardour_scan.sh <bundle> <work folder>
# The scanner writes its cache (an XML .v3i report) under $XDG_CACHE_HOME/ardour7/vst/;
# HOME and the XDG folders point into the work folder so nothing lands in the user's home.
set -uo pipefail
bundle=$1
work=$2
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ ! -x "$scanner" ]; then
  echo "ardour-vst3-scanner not found at $scanner; run scripts/setup (package ardour)" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/home" "$work/cache" "$work/config" "$work/data"
log="$work/scan.log"
env HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} \
  "$scanner" -v -f "$bundle" >"$log" 2>&1
status=$?
cat "$log"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "scanner exited with status $status"
if grep -qiE '\[(error|fatal)\]|error:|exception' "$log"; then fail "the scanner reported an error"; fi
grep -q '^\[Info\]: Found Plugin: ' "$log" || fail "the scanner found no plug-in class"
report=$(find "$work/cache/ardour7/vst" -name '*.v3i' 2>/dev/null | head -n 1)
[ -n "$report" ] || fail "no scanner report (.v3i) written"
grep -q '<VST3Info uid="[0-9A-F]\{32\}"' "$report" || fail "the report has no class with a 16-byte id"
grep -q 'vendor="Brimholt"' "$report" || fail "the report lacks the vendor"
grep -q 'version="0.6.1"' "$report" || fail "the report lacks version 0.6.1"
echo "OK: $(grep -o 'name="[^"]*"' "$report" | head -n 1) from $bundle"
