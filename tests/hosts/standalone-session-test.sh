#!/usr/bin/env bash
# A user's session with the Standalone on a JACK dummy server under a window manager,
# driven with real pointer and key events: open the preset list and pick a preset, drag a
# knob, type values into a knob and a slider (the shortcut keys working right after each),
# switch to B, turn bypass on, save the settings as a user preset through the name dialog,
# quit. Then the
# saved preset file and the Standalone's settings must hold what was done, and every
# step must have changed the window (a screenshot of each goes to the screenshot folder).
#
# usage: standalone-session-test.sh STANDALONE_BINARY STATE_VALUES_TOOL

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

standalone="$1"
state_values="$2"

host_test_begin standalone-session
require jackd jack_lsp Xvfb xdotool xwininfo import identify convert compare

start_jackd
start_xvfb
start_window_manager

settings="$HOME/.config/vortane.settings"
write_standalone_jack_settings "$settings"
presets="$HOME/.config/nalvex/vortane/Presets"
preset_name="Session Take"

spawn app "$standalone"
window="$(find_window "$(pid_of app)" '^vortane$' 30)" || fail "the Standalone showed no window"
wait_until 15 jack_connected vortane:out_2 system:playback_2 || fail "the Standalone did not connect to JACK"

# The editor (848 x 640) sits at the bottom of the window, centred, below JUCE's title
# bar and the notice that the input is muted.
read -r _ _ width height < <(window_geometry "$window")
ex=$(( (width - 848) / 2 )) ey=$(( height - 640 - ex ))
[ "$ey" -gt 0 ] || fail "the window ($width x $height) is too small for the editor"

# at X Y: a point of the editor in window coordinates.
at() { echo "$(( ex + $1 )) $(( ey + $2 ))"; }

# shot NAME: the next step's picture of the whole window, kept as $last. Never call it
# inside $( ).
step=0 last=""
shot()
{
    step=$(( step + 1 ))
    local name
    name="session-$(printf '%02d' "$step")-$1"
    screenshot "$window" "$name" >/dev/null || fail "no screenshot of step $1"
    last="$host_shots/$name.png"
}

# changed_from PICTURE REGION [PIXELS]: the window now differs from the picture in more
# than PIXELS pixels (default 0) of the region (WxH+X+Y in editor coordinates).
changed_from()
{
    local w h x y differing
    IFS='x+' read -r w h x y <<<"$2"
    import -window "$window" "png:$host_work/now.png" 2>>"$host_work/import.log" || return 1
    differing="$(convert "$1" "$host_work/now.png" -crop "${w}x${h}+$(( ex + x ))+$(( ey + y ))" +repage \
                     -metric AE -compare -format '%[distortion]' info: 2>>"$host_work/import.log")" || return 1
    awk -v n="$differing" -v least="${3:-0}" 'BEGIN { exit !(n + 0 > least + 0) }'
}

# still: two pictures of the window a moment apart are the same.
still()
{
    import -window "$window" "png:$host_work/still.png" 2>>"$host_work/import.log" || return 1
    sleep 0.1
    ! changed_from "$host_work/still.png" "848x640+0+0"
}

# same_as PICTURE REGION: the window shows what the picture shows in the region, but for
# at most a few pixels.
same_as() { ! changed_from "$1" "$2" 20; }

# bright_pixels REGION: how many pixels of the region (WxH+X+Y in editor coordinates) are
# nearly white.
bright_pixels()
{
    local w h x y
    IFS='x+' read -r w h x y <<<"$1"
    import -window "$window" "png:$host_work/now.png" 2>>"$host_work/import.log" || return 1
    convert "$host_work/now.png" -crop "${w}x${h}+$(( ex + x ))+$(( ey + y ))" +repage \
        -fx 'min(r, min(g, b)) > 0.8' -format '%[fx:round(mean * w * h)]' info: 2>>"$host_work/import.log"
}

# dimmer_than PICTURE REGION FACTOR: the region's mean brightness is now below FACTOR times
# its brightness in the picture.
dimmer_than()
{
    local w h x y crop before now
    IFS='x+' read -r w h x y <<<"$2"
    crop="${w}x${h}+$(( ex + x ))+$(( ey + y ))"
    import -window "$window" "png:$host_work/now.png" 2>>"$host_work/import.log" || return 1
    before="$(convert "$1" -crop "$crop" +repage -colorspace gray -format '%[fx:mean]' info:)" || return 1
    now="$(convert "$host_work/now.png" -crop "$crop" +repage -colorspace gray -format '%[fx:mean]' info:)" || return 1
    awk -v now="$now" -v before="$before" -v factor="$3" 'BEGIN { exit !(now < factor * before) }'
}

# step_shows NAME REGION WHAT [PICTURE PIXELS]: waits until the region changed from the
# last step's picture (or the given one, in more than PIXELS pixels) and the window
# stopped changing (a blinking caret never stops: that wait is bounded), then takes this
# step's picture.
step_shows()
{
    wait_until 10 changed_from "${4:-$last}" "$2" "${5:-0}" || fail "$3: the window did not change"
    sleep 0.2
    wait_until 2 still || true
    shot "$1"
    log "ok: $3 ($last)"
}

shows_editor()
{
    import -window "$window" "png:$host_work/now.png" 2>>"$host_work/import.log" &&
        picture_shows_content "$host_work/now.png" 256 "848x640+$ex+$ey"
}
wait_until 15 shows_editor || fail "the window never showed the editor"
shot open
log "editor open ($last)"

header="848x64+0+0"
below_header="848x576+0+64"

# The preset list: below the preset name, 14 rows of 28 pixels inside a 4-pixel inset.
list_top=$(( 15 + 34 + 6 + 4 )) list_rows=14
list_row_y() { echo $(( list_top + 28 * $1 + 14 )); }

# 1. The preset list: a click on the preset name opens it below the header.
click "$window" $(at 392 32)
step_shows preset-list "$below_header" "a click on the preset name opens the preset list"

# The list opens scrolled so that the current preset ("Default") is its second row; the
# third is the next factory preset.
click "$window" $(at 392 "$(list_row_y 2)")
step_shows preset-picked "$header" "a click on a preset loads it and closes the list"

# 2. A knob: the HPF knob, dragged upwards.
drag "$window" $(at 384 544) $(at 384 494)
step_shows knob-dragged "64x64+352+512" "dragging the HPF knob turns it"

# 3. Typed values: a double-click opens the entry of a knob (a label across it) and of a
#    voice slider (a capsule over its caption); real keys type into it; Return applies it.
#    The next key reaches the shortcuts at once: B dims the editor for bypass and B again
#    ends it, I opens and closes the panel of the "+" button.

# type_value WHAT X Y TEXT REGION
type_value()
{
    double_click "$window" $(at "$2" "$3")
    sleep 0.3
    type_keys "$4"
    press_keys_here Return
    step_shows "$1-typed" "$5" "$4 typed into the $1 with Return"
}

info_panel="224x216+616+72"
type_value pan-one 128 144 "-25" "64x64+96+112"
press_keys_here b
step_shows bypass-key "$below_header" "B after the entry turns bypass on"
press_keys_here b
step_shows bypass-key-again "$below_header" "B again turns bypass off"
type_value depth-one 208 275 "42" "224x48+96+251"
press_keys_here i
step_shows info-key "$info_panel" "I after the entry opens the panel of the + button"
press_keys_here i
step_shows info-key-again "$info_panel" "I again closes it"

# 4. The B settings, then bypass.
click "$window" $(at 675 32)
step_shows slot-b "$header" "a click on B switches to the B settings"
click "$window" $(at 775 32)
step_shows bypass-on "$below_header" "a click on BYP turns bypass on and dims the controls"

# 5. Saving: the preset list again, scrolled to its end, where "Save Preset" is.
click "$window" $(at 392 32)
step_shows preset-list-again "$below_header" "the preset list opens again"
xdotool mousemove --sync --window "$window" $(at 392 200)
xdotool click --repeat 120 --delay 10 5
step_shows preset-list-end "$below_header" "the mouse wheel scrolls the preset list"
# Its last rows: "Save Preset", then "Delete Current Preset".
list_picture="$last"
click "$window" $(at 392 "$(list_row_y $(( list_rows - 2 )))")

# The name dialog itself: its backdrop dims the header buttons, which the list leaves as they
# are, and its name field shows the focus ring where the list never reaches.
name_field="580x24+134+327"
field_ring_left="44x34+128+322" field_ring_right="108x34+612+322"
field_has_ring() { [ "$(bright_pixels "$field_ring_left")" -ge 60 ] && [ "$(bright_pixels "$field_ring_right")" -ge 60 ]; }
field_has_no_ring() { [ "$(bright_pixels "$field_ring_left")" -eq 0 ] && [ "$(bright_pixels "$field_ring_right")" -eq 0 ]; }
shows_name_dialog() { dimmer_than "$list_picture" "228x40+619+13" 0.6 && field_has_ring; }
wait_until 10 shows_name_dialog || fail "Save Preset did not open the name dialog"
shot name-dialog
log "ok: Save Preset opens the name dialog ($last)"

# The suggested name is selected: typing replaces it. The keys go where the focus is, as a
# user types: focusing the window again first would make the window manager move the focus
# away and back while the keys arrive. Tab then takes the focus out of the field: once its
# ring is gone, every key before it has been handled, and the field shows no caret.
type_keys "$preset_name"
press_keys_here Tab
wait_until 10 field_has_no_ring || fail "Tab after the typed name left the focus in the name field"
shot name-typed
typed="$last"

# The field shows exactly what the same name shows when typed again at leisure into it.
press_keys_here shift+Tab
wait_until 10 field_has_ring || fail "Shift+Tab did not give the focus back to the name field"
press_keys_here ctrl+a
type_keys "$preset_name"
press_keys_here Tab
wait_until 10 field_has_no_ring || fail "Tab after the name typed again left the focus in the name field"
check "the name field shows \"$preset_name\" as typed, nothing lost and nothing of the suggestion kept" \
    same_as "$typed" "$name_field"
press_keys_here shift+Tab
wait_until 10 field_has_ring || fail "Shift+Tab did not give the focus back to the name field"
press_keys_here Return
step_shows saved "$below_header" "Return saves and closes the dialog"
wait_until 10 test -f "$presets/User/$preset_name.zav" \
    || fail "no preset file $presets/User/$preset_name.zav; the folder holds: $(ls -A "$presets/User" 2>&1 | tr '\n' '|')"

# 6. Quitting through the window's close button saves the settings.
click "$window" $(( width - 13 )) 12
status=0
wait_for_exit app 20 || status=$?
check "the Standalone quits cleanly through its close button (status $status)" [ "$status" -eq 0 ]
check "the Standalone kept the JACK device in its settings" grep -q 'deviceType="JACK"' "$settings"

state="$host_work/state.txt"
run_bounded 60 "$state_values" "$settings" >"$state" || fail "the plug-in state in $settings could not be read"

state_value() { awk -v key="$1" '$1 == key { $1 = ""; sub(/^ /, ""); print; exit }' "$state"; }

# preset_values FILE: "<id> <value>" for every parameter of a preset file.
preset_values() { sed -n 's/.*<PARAM id="\([^"]*\)" value="\([^"]*\)".*/\1 \2/p' "$1"; }

# same_values PRESET_FILE SLOT SKIP_REGEX: every parameter of the preset, apart from
# those whose id matches the expression, equals the slot's value in the state (within
# 0.1 % of its size); prints each difference. A file without parameters fails.
same_values()
{
    preset_values "$1" | awk -v slot="$2:" -v skip="$3" '
        FNR == NR { if (index($1, slot) == 1) value[substr($1, length(slot) + 1)] = $2; next }
        $1 ~ skip { next }
        { tolerance = 0.001 * ($2 < 0 ? -$2 : $2); if (tolerance < 0.001) tolerance = 0.001
          difference = value[$1] - $2; if (difference < 0) difference = -difference
          if (!($1 in value) || difference > tolerance) { print "  " $1 ": preset " $2 ", slot " value[$1]; bad = 1 }
          compared = 1 }
        END { exit bad || !compared }' "$state" -
}
picked="$(state_value presetAPath)"
log "picked preset: $picked"

check "B is the active slot" [ "$(state_value activeSlot)" = B ]
check "bypass is on" [ "$(state_value globalBypassOn)" = 1 ]
check "B records the saved preset" [ "$(state_value presetBPath)" = "User/$preset_name" ]
check "A records a preset other than the default one" \
    test "$picked" != "Factory/Default" -a -f "$presets/$picked.zav"

check "A holds the typed pan (-25 %)" awk -v v="$(state_value A:panOne)" 'BEGIN { exit !(v > -0.2501 && v < -0.2499) }'
check "A holds the typed depth (42 %)" awk -v v="$(state_value A:depthOne)" 'BEGIN { exit !(v > 0.4199 && v < 0.4201) }'

# The saved file holds B's settings; A holds the picked preset's, except the dragged HPF,
# the typed pan and depth and what a preset load keeps while LOCK is on (level, mix,
# depth, tilt).
check "the saved preset holds the B settings" \
    same_values "$presets/User/$preset_name.zav" B '^bypassOn$'
check "A holds the picked preset's settings apart from the HPF and the locked controls" \
    same_values "$presets/$picked.zav" A '^(bypassOn|hpf|panOne|depthOne|level|mix|depth|tilt)$'
picked_hpf="$(preset_values "$presets/$picked.zav" | awk '$1 == "hpf" { print $2 }')"
check "A's HPF moved from the preset's $picked_hpf Hz to $(state_value A:hpf) Hz" \
    awk -v a="$(state_value A:hpf)" -v b="$picked_hpf" 'BEGIN { exit !(b != "" && a - b > 1) }'
