#!/usr/bin/env bash
# The built VST3 and LV2 in Ardour's headless Lua session tool on a JACK dummy server:
# a session with each format on a stereo track, several parameters set, the transport
# rolled, saved, then loaded again in a fresh process and the parameters read back.
#
# usage: ardour-test.sh VST3_BUNDLE LV2_BUNDLE LV2_URI STATE_VALUES_TOOL

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

vst3_bundle="$1"
lv2_bundle="$2"
lv2_uri="$3"
state_values="$4"
session_script="$(dirname "${BASH_SOURCE[0]}")/ardour-session.lua"
vst3_scanner=/usr/lib/ardour7/ardour-vst3-scanner

host_test_begin ardour
require jackd jack_lsp ardour7-lua Xvfb
[ -x "$vst3_scanner" ] || fail "missing $vst3_scanner: run scripts/install-deps"

# Only the built bundles are visible to Ardour, never installed copies.
export LV2_PATH="$(dirname "$lv2_bundle")"
export VST3_PATH="$(dirname "$vst3_bundle")"

start_jackd
# The plug-in opens an X connection when it loads, and JUCE falls back to display :0
# when DISPLAY is unset: give it a display of this test's own.
start_xvfb

# Ardour never loads a VST3 that its scanner has not indexed: the scanner loads each
# bundle in a process of its own (so that a crashing plug-in cannot take the session
# down) and writes a cache entry, and the session tool only reads those entries; it
# never runs the scanner itself. Without this step the VST3 is not found.
LD_LIBRARY_PATH=/usr/lib/ardour7 run_bounded 120 "$vst3_scanner" -f -q "$vst3_bundle" \
    >"$host_work/vst3-scanner.log" 2>&1 || fail "Ardour's VST3 scanner failed on $vst3_bundle"
cache="$(grep -l "bundle=\"$vst3_bundle\"" "$HOME"/.cache/ardour7/vst/*.v3i 2>/dev/null | head -n 1 || true)"
[ -n "$cache" ] || fail "the VST3 scanner wrote no cache entry for $vst3_bundle"
vst3_uid="$(grep -o ' uid="[0-9A-F]*"' "$cache" | head -n 1 | cut -d '"' -f 2)"
[ -n "$vst3_uid" ] || fail "no plug-in in the VST3 cache entry $cache"
log "VST3 scanned: $vst3_uid"

session="$host_work/session"

# Ardour 7.3 sometimes calls its JACK client from two threads at once (connecting
# ports, recomputing latencies, taking the timebase); JACK 1.9.21 then receives a
# garbled request and drops the client ("JACK HALTED"), more often on a loaded
# machine. Such a run says nothing about the plug-in: it is run again on a fresh
# server, up to three times. Any other failure fails the test at once.
jack_dropped_client() { grep -qE 'JACK HALTED|JackSocketClientChannel read fail|Could not (read result|write request)' "$1"; }

run_session()
{
    local phase="$1" attempt status logfile
    for attempt in 1 2 3; do
        logfile="$host_work/ardour-$phase-$attempt.log"
        [ "$phase" != create ] || rm -rf "$session"
        status=0
        run_bounded 120 ardour7-lua "$session_script" "$phase" "$session" "$vst3_uid" "$lv2_uri" \
            >"$logfile" 2>&1 || status=$?
        grep -E '^(FAILED|rolled|saved|expect|LV2|VST3)' "$logfile" || true
        cp "$logfile" "$host_work/ardour-$phase.log"
        [ "$status" -ne 0 ] || return 0
        jack_dropped_client "$logfile" || break
        log "JACK dropped Ardour's client during the $phase run (attempt $attempt); again on a fresh server"
        start_jackd
    done
    tail -n 40 "$logfile"
    fail "the session's $phase run ended with status $status"
}

# lv2_state_values SNAPSHOT: the parameters held by the state that the LV2 plug-in
# wrote for a saved snapshot of the session, checked against the expected values.
lv2_state_values()
{
    local snapshot="$session/$1.ardour" id folder
    read -r id folder < <(awk -v uri="unique-id=\"$lv2_uri\"" '
        index($0, "<Processor ") && index($0, uri) { match($0, / id="[^"]*"/); id = substr($0, RSTART + 5, RLENGTH - 6) }
        id != "" && index($0, "<lv2 ") { match($0, /state-dir="[^"]*"/); print id, substr($0, RSTART + 11, RLENGTH - 12); exit }
    ' "$snapshot")
    [ -n "${folder:-}" ] || fail "no LV2 plug-in state in $snapshot"
    local report="$host_work/state-$1.txt"
    "$state_values" "$session/plugins/$id/$folder/state.ttl" "${expected[@]}" >"$report" 2>&1 && return 0
    grep -E 'DIFFERS|state' "$report" >&2
    return 1
}

run_session create
check "the session was saved" [ -f "$session/vortane-hosts.ardour" ]
read -r -a expected < <(sed -n 's/^expect //p' "$host_work/ardour-create.log")
[ "${#expected[@]}" -gt 0 ] || fail "the session script listed no expected values"
check "the saved LV2 state holds the values Ardour set (${expected[*]})" lv2_state_values vortane-hosts

run_session check
check "the reloaded LV2 plug-in holds the same values" lv2_state_values reloaded
log "both formats kept their parameters through save and reload"
