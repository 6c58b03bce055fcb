#!/usr/bin/env bash
# The built LV2 in jalv on a JACK dummy server, under a window manager: it loads by URI
# from the build's LV2 folder, lists no preset without a name, processes a sine, follows a
# parameter value given on the host's command line, shows its own editor in jalv.gtk3,
# takes values typed into a knob and a slider with real keys (the keys reaching its
# shortcuts afterwards), and both hosts quit cleanly.
#
# usage: jalv-test.sh LV2_BUNDLE PLUGIN_URI WAV_LEVELS_TOOL

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

lv2_bundle="$1"
lv2_folder="$(dirname "$1")"
uri="$2"
wav_levels="$3"

host_test_begin jalv
require jackd jack_lsp jack_connect jack_rec jack_simple_client jalv jalv.gtk3 \
    Xvfb xdotool xwininfo import identify convert

# Only the built bundle is visible: never an installed copy in ~/.lv2 or /usr/lib/lv2.
export LV2_PATH="$lv2_folder"

start_jackd
start_xvfb
start_window_manager

# Two instances fed the same sine and recorded together: jalv's console host at the
# plug-in's defaults, and jalv.gtk3 with the plug-in's own editor and the output
# level set to -24 dB on its command line. (The console host of jalv 1.6.6 never
# passes -c values for parameters that are LV2 properties on to the plug-in; the
# GTK host does.)
spawn source jack_simple_client vortane_source

# The console host quits at the end of its input: keep its input open.
hold_input console
spawn_input="$held_input" spawn console stdbuf -oL jalv -n vortane_console "$uri"
# -d: jalv prints every parameter change the plug-in reports to it.
spawn gui stdbuf -oL jalv.gtk3 -d -n vortane_gui -c vortane_level=-24 "$uri"

for client in vortane_console vortane_gui; do
    wait_until 30 jack_port_exists "$client:audio_out_2" || fail "jalv did not load $uri as $client"
    jack_connect vortane_source:output1 "$client:audio_in_1" && jack_connect vortane_source:output2 "$client:audio_in_2" \
        || fail "cannot connect the sine to $client"
done
log "both instances loaded and connected"

#-------------------------------------------------------------------------------------
# Presets: the plug-in keeps its presets in its own browser. Every preset the bundle
# declares (JUCE's LV2 wrapper writes one per host program) shows in the hosts' preset
# menus, so none may lack a name.

nameless_in_bundle() { grep -l 'rdfs:label ""' "$lv2_bundle"/*.ttl; }
check "the bundle declares no preset without a name" [ -z "$(nameless_in_bundle)" ]

# The console host prints its presets as "URI (label)"; its help (on stderr) follows.
printf 'presets\nhelp\n' >"$held_input"
wait_until 10 grep -q '^Commands:' "$(log_of console)" || fail "jalv did not answer its presets command"
nameless_in_jalv() { grep -E '^(> )?[^ ]+ \(\)$' "$(log_of console)"; }
check "jalv lists no preset without a name" [ -z "$(nameless_in_jalv)" ]

recording="$host_work/run.wav"
run_bounded 30 jack_rec -f "$recording" -d 3 \
    vortane_source:output1 vortane_source:output2 \
    vortane_console:audio_out_1 vortane_console:audio_out_2 \
    vortane_gui:audio_out_1 vortane_gui:audio_out_2 >"$host_work/jack_rec.log" 2>&1 \
    || fail "jack_rec could not record the outputs"

# Skip the first second: the plug-in ramps its parameters in.
"$wav_levels" "$recording" --from 1 --difference 2 0 >"$host_work/levels.txt" || fail "no levels from $recording"
cat "$host_work/levels.txt"

rms() { awk -v ch="$1" '$1 == "channel" && $2 == ch { print $6 }' "$host_work/levels.txt"; }
nonfinite() { awk '$1 == "channel" { n += $8 } END { print n + 0 }' "$host_work/levels.txt"; }
difference_rms() { awk '$1 == "difference" { print $5 }' "$host_work/levels.txt"; }
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit ! (v >= lo && v <= hi) }'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }

check "the outputs are finite" [ "$(nonfinite)" -eq 0 ]
check "the source plays" within "$(rms 0)" -40 0
for ch in 2 3; do
    check "output $ch carries the processed sine" within "$(rms $ch)" "$(minus "$(rms 0)" 12)" 0
done
check "the effect changes the sound" within "$(difference_rms)" "$(minus "$(rms 0)" 30)" 0
for ch in 0 1; do
    drop="$(minus "$(rms $(( ch + 2 )))" "$(rms $(( ch + 4 )))")"
    check "vortane_level=-24 lowers output $ch by 24 dB (measured $drop dB)" within "$drop" 21 27
done

#-------------------------------------------------------------------------------------
# The plug-in's own editor in jalv.gtk3.

window="$(find_window "$(pid_of gui)" '^vortane$' 30)" || fail "jalv.gtk3 showed no window"
check "jalv.gtk3 uses the plug-in's own editor" grep -qF "UI:           $uri:UI" "$(log_of gui)"

# The editor paints after it is mapped: wait until the window shows more than a flat colour.
picture=""
shows_editor() { picture="$(screenshot "$window" jalv-gtk3-editor)" && picture_shows_content "$picture" 256; }
wait_until 15 shows_editor || true
[ -n "$picture" ] || fail "no screenshot of the jalv.gtk3 window"
check "the editor window shows the drawn editor" picture_shows_content "$picture" 256
read -r width height < <(picture_size "$picture")
check "the editor window is editor-sized (${width}x$height)" [ "$width" -ge 400 -a "$height" -ge 300 ]
log "screenshot: $picture"

#-------------------------------------------------------------------------------------
# Typed values. A double-click on a knob (its label entry) and on a voice slider (the
# capsule over its caption) opens the entry; real keys type into it and Return applies
# it; the next key reaches the editor's shortcuts at once (B: bypass). jalv reports each
# change as a patch:Set of the parameter's property.

# reported_value ID: the last value the plug-in reported for a parameter.
reported_value()
{
    awk -v property="<$uri:$1>" '
        $1 == "patch:property" && $2 == property { wanted = 1; next }
        wanted && $1 == "patch:value" { split($2, v, "\""); value = v[2]; wanted = 0 }
        END { print value }' "$(log_of gui)"
}

reports() { awk -v a="$(reported_value "$1")" -v b="$2" 'BEGIN { exit !(a != "" && a - b < 1e-4 && b - a < 1e-4) }'; }

read -r _ _ width height < <(window_geometry "$window")
ex=$(( (width - 848) / 2 )) ey=$(( height - 640 ))
at() { echo "$(( ex + $1 )) $(( ey + $2 ))"; }

# type_value WHAT X Y TEXT ID VALUE
type_value()
{
    double_click "$window" $(at "$2" "$3")
    sleep 0.3
    type_keys "$4"
    press_keys_here Return
    wait_until 5 reports "$5" "$6" || fail "$1: typing $4 and Return left $5 at $(reported_value "$5")"
    log "ok: $1 takes $4 ($5 = $(reported_value "$5"))"
    screenshot "$window" "jalv-gtk3-typed-$5" >/dev/null || true
}

# shortcut_works KEY ID VALUE
shortcut_works()
{
    press_keys_here "$1"
    wait_until 5 reports "$2" "$3" || fail "the $1 key after the entry left $2 at $(reported_value "$2")"
    log "ok: the $1 key works after the entry ($2 = $(reported_value "$2"))"
}

type_value "the LEVEL knob" 384 320 "-12" level -12
shortcut_works b bypassOn 1
type_value "the voice One depth slider" 208 275 "42" depthOne 0.42
shortcut_works b bypassOn 0

for host in console gui; do
    status=0
    stop "$host" 10 || status=$?
    check "$host host quits cleanly with the plug-in loaded (status $status)" [ "$status" -eq 0 ]
done
