#!/usr/bin/env bash
# Ardour 7 as a real host for one VST3 bundle.
#   ardour_check.sh scan <bundle> <work folder>
#     Ardour's VST3 scanner indexes the bundle the way Ardour does; fails on a non-zero
#     exit, any error line, or a report (the .v3i cache file) without the class.
#   ardour_check.sh session <bundle> <work folder>
#     After the scan, a headless Ardour (ardour7-lua, dummy audio back end) puts the
#     plug-in on a track (a MIDI track for an instrument), moves its first parameter,
#     rolls the transport, saves the session, loads it again and rolls once more; the
#     parameter must come back and the saved chunk must be the plug-in state JSON.
# The scanner writes its report under $XDG_CACHE_HOME/ardour7/vst/; HOME and the XDG
# folders point into the work folder, so nothing lands in the user's home.
set -uo pipefail
mode=$1
bundle=$(realpath "$2")
work=$3
scanner=/usr/lib/ardour7/ardour-vst3-scanner

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
[ -x "$scanner" ] || fail "ardour-vst3-scanner not found at $scanner; run scripts/setup (package ardour)"

rm -rf "$work"
mkdir -p "$work/home/.vst3" "$work/cache" "$work/config" "$work/data"
# Ardour looks in ~/.vst3; the scan must name the bundle by the same path for Ardour to
# find its report.
link="$work/home/.vst3/$(basename "$bundle")"
ln -s "$bundle" "$link"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

log="$work/scan.log"
LD_LIBRARY_PATH=/usr/lib/ardour7${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH} "$scanner" -v -f "$link" >"$log" 2>&1
status=$?
cat "$log"
[ "$status" -eq 0 ] || fail "scanner exited with status $status"
if grep -qiE '\[(error|fatal)\]|error:|exception' "$log"; then fail "the scanner reported an error"; fi
grep -q '^\[Info\]: Found Plugin: ' "$log" || fail "the scanner found no plug-in class"
report=$(find "$work/cache/ardour7/vst" -name '*.v3i' 2>/dev/null | head -n 1)
[ -n "$report" ] || fail "no scanner report (.v3i) written"
grep -q '<VST3Info uid="[0-9A-F]\{32\}"' "$report" || fail "the report has no class with a 16-byte id"
grep -q 'vendor="Brimholt"' "$report" || fail "the report lacks the vendor"
grep -q 'version="0.6.1"' "$report" || fail "the report lacks version 0.6.1"
name=$(grep -o ' name="[^"]*"' "$report" | head -n 1 | sed 's/^ name="//; s/"$//; s/&amp;/\&/g; s/&lt;/</g; s/&gt;/>/g')
echo "OK: scanned \"$name\""
[ "$mode" = scan ] && exit 0
[ "$mode" = session ] || fail "unknown mode $mode"

instrument=false
grep -q 'n_inputs="0"' "$report" && instrument=true
session="$work/session"
run_lua() {  # <script file> <log file>
  timeout 120 ardour7-lua "$1" >"$2" 2>&1
  local rc=$?
  grep -v '^MIDI Clock\|^MTC' "$2"
  return $rc
}

cat >"$work/save.lua" <<LUA
local name = [==[$name]==]
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
local s = create_session([==[$session]==], "session", 48000)
assert(s, "no session")
local tracks
if $instrument then
  tracks = s:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
                            false, ARDOUR.PluginInfo(), nil, nil, 1, "track", ARDOUR.PresentationInfo.max_order,
                            ARDOUR.TrackMode.Normal, true)
else
  tracks = s:new_audio_track(2, 2, nil, 1, "track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
end
local track = tracks:front()
local proc = ARDOUR.LuaAPI.new_plugin(s, name, ARDOUR.PluginType.VST3, "")
assert(not proc:isnil(), "Ardour could not instantiate " .. name)
assert(track:add_processor_by_index(proc, 0, nil, true) == 0, "could not add the plug-in to a track")
local plug = proc:to_insert():plugin(0)
assert(plug:parameter_count() > 0, "no parameters")
local _, t = plug:get_parameter_descriptor(0, ARDOUR.ParameterDescriptor())
local d = t[2]
ARDOUR.LuaAPI.set_processor_param(proc, 0, d.lower + 0.37 * (d.upper - d.lower))
print("SET " .. string.format("%.9g", ARDOUR.LuaAPI.get_processor_param(proc, 0)))
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(500000)
assert(s:transport_rolling(), "the transport did not roll")
assert(proc:active(), "the plug-in was deactivated")
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(100000)
s:save_state("", false, false, false, false, false)
close_session()
print("SAVED")
LUA

cat >"$work/load.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
local s = load_session([==[$session]==], "session")
assert(s, "the session did not load")
local track = s:route_by_name("track")
assert(not track:isnil(), "the track did not come back")
local proc = track:nth_plugin(0)
assert(not proc:isnil(), "the plug-in did not come back")
print("GOT " .. string.format("%.9g", ARDOUR.LuaAPI.get_processor_param(proc, 0)))
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep(300000)
assert(s:transport_rolling(), "the transport did not roll")
close_session()
print("LOADED")
LUA

run_lua "$work/save.lua" "$work/save.log" || fail "saving a session with the plug-in failed"
grep -q '^SAVED$' "$work/save.log" || fail "the save script did not finish"
chunk=$(grep -o '<chunk>[^<]*' "$session/session.ardour" | head -n 1 | sed 's/<chunk>//')
[ -n "$chunk" ] || fail "the session holds no plug-in state chunk"
echo "$chunk" | base64 -d 2>/dev/null | grep -aq '{"version":"0.6.1","params":{' ||
  fail "the saved chunk is not the plug-in state JSON"

run_lua "$work/load.lua" "$work/load.log" || fail "loading the session again failed"
grep -q '^LOADED$' "$work/load.log" || fail "the load script did not finish"
set_value=$(sed -n 's/^SET //p' "$work/save.log")
got_value=$(sed -n 's/^GOT //p' "$work/load.log")
[ -n "$set_value" ] && [ "$set_value" = "$got_value" ] || fail "parameter 0 was $set_value, came back as $got_value"
echo "OK: \"$name\" ran in an Ardour session and came back from it"
