#!/usr/bin/env bash
# The Standalone's interface size on first launch, with JUCE's notice that the input is
# muted showing above the editor, driven with real pointer events: the size menu ticks the
# size shown, a picked 150 % stays and is stored, and a stored 200 % that does not fit the
# 1920 x 1080 screen opens at the largest size that does.
#
# usage: standalone-scale-test.sh STANDALONE_BINARY

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

standalone="$1"

host_test_begin standalone-scale
require jackd jack_lsp Xvfb xdotool xwininfo import identify convert

start_jackd
start_xvfb

write_standalone_jack_settings "$HOME/.config/vortane.settings"
scale_file="$HOME/.config/nalvex/Rescale-vortane.settings"
[ ! -e "$scale_file" ] || fail "the home is not fresh"

# The editor's design size; the size menu above the resize corner (editor coordinates at
# 100 %): 80 px wide, its rows 32 px tall from 4 px below its top.
design_w=848 design_h=640
menu_x=728 menu_y=488

window="" ex=0 ey=0 width=0 height=0

# launch: starts the Standalone and waits for its window and its JACK ports.
launch()
{
    spawn app "$standalone"
    window="$(find_window "$(pid_of app)" '^vortane$' 30)" || fail "the Standalone showed no window"
    wait_until 15 jack_connected vortane:out_2 system:playback_2 || fail "the Standalone did not connect to JACK"
}

# measure PERCENT: the window's geometry and where the editor sits in it at that scale
# (at the bottom, centred, below JUCE's title bar and the notice).
measure()
{
    read -r wx wy width height < <(window_geometry "$window")
    ex=$(( (width - design_w * $1 / 100) / 2 ))
    ey=$(( height - design_h * $1 / 100 - ex ))
}

# editor_is PERCENT: the window holds the editor at that scale, whole on the screen.
editor_is()
{
    measure "$1"
    [ "$width" -eq $(( design_w * $1 / 100 + 2 )) ] && [ "$ey" -gt 30 ] \
        && [ "$wy" -ge 0 ] && [ $(( wy + height )) -le 1080 ]
}

# pixel FILE X Y: the colour of a pixel as RRGGBB.
pixel() { convert "$1" -format "%[hex:u.p{$2,$3}]" info: 2>>"$host_work/import.log"; }

# pink_pixels FILE REGION: how many pixels of the region (WxH+X+Y) have the tick's colour.
pink_pixels()
{
    convert "$1" -crop "$2" +repage -fuzz 8% -fill black +opaque '#d366ac' -fill white -opaque '#d366ac' \
        -colorspace gray -format '%[fx:round(mean*w*h)]' info: 2>>"$host_work/import.log"
}

# notice_shows FILE: the pale yellow notice fills the band just above the editor.
notice_shows()
{
    local colour
    colour="$(pixel "$1" $(( ex + 4 )) $(( ey - 4 )))"
    log "the band above the editor is #$colour"
    [ "$colour" = "FAFAD2" ]
}

quit()
{
    read -r _ _ width _ < <(window_geometry "$window")
    click "$window" $(( width - 13 )) 12
    local status=0
    wait_for_exit app 20 || status=$?
    check "the Standalone quits through its close button (status $status)" [ "$status" -eq 0 ]
}

#-------------------------------------------------------------------------------------
# First launch: nothing stored, the notice shows, 100 %.

launch
wait_until 10 editor_is 100 || fail "the first window does not hold the editor at 100 %"
sleep 1 # the shell confirms the size it shows within two of its 200 ms ticks
picture="$(screenshot "$window" standalone-scale-01-first-launch)" || fail "no screenshot"
check "the notice that the input is muted shows above the editor" notice_shows "$picture"

# The resize corner opens the size menu: 75, 100 and 150 % fit the screen.
click "$window" $(( ex + design_w - 22 )) $(( ey + design_h - 20 ))
sleep 0.6
picture="$(screenshot "$window" standalone-scale-02-size-menu)" || fail "no screenshot"
check "the size menu is open" [ "$(pixel "$picture" $(( ex + menu_x + 40 )) $(( ey + menu_y + 2 )))" = "383838" ]
for row in 0 1 2; do
    ticked="$(pink_pixels "$picture" "20x32+$(( ex + menu_x ))+$(( ey + menu_y + 4 + 32 * row ))")"
    if [ "$row" -eq 1 ]; then
        check "the menu ticks 100 %, the size shown ($ticked tick pixels)" [ "$ticked" -ge 20 ]
    else
        check "the menu ticks no other row (row $row: $ticked tick pixels)" [ "$ticked" -eq 0 ]
    fi
done

# Picking 150 % resizes the window, stores the choice and stays.
click "$window" $(( ex + menu_x + 40 )) $(( ey + menu_y + 4 + 32 * 2 + 16 ))
wait_until 10 editor_is 150 || fail "picking 150 % did not resize the window ($width x $height)"
check "the pick is stored as the interface size" wait_until 5 grep -q 'name="percent" val="150"' "$scale_file"
sleep 2.5 # longer than the shell waits for a host to show a requested size
editor_is 150 || fail "the pick was undone: the window is $width x $height"
log "ok: the window still holds the editor at 150 % ($width x $height)"
picture="$(screenshot "$window" standalone-notice-150)" || fail "no screenshot"
check "the notice still shows at 150 %" notice_shows "$picture"
check "the window at 150 % shows the editor" \
    picture_shows_content "$picture" 256 "$(( design_w * 3 / 2 ))x$(( design_h * 3 / 2 ))+$ex+$ey"
log "screenshot: $picture"
quit

#-------------------------------------------------------------------------------------
# A stored 200 % (chosen in a host on a larger screen) does not fit: 150 % does.

mkdir -p "$(dirname "$scale_file")"
cat >"$scale_file" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="percent" val="200"/>
</PROPERTIES>
EOF

launch
wait_until 10 editor_is 150 || fail "a stored 200 % left the window at $width x $height, y $wy, on a 1920 x 1080 screen"
log "ok: a stored 200 % opens at 150 %, the whole window on the screen"
sleep 2.5
editor_is 150 || fail "the window did not stay at 150 %: $width x $height at y $wy"
log "ok: it stays at 150 % ($width x $height at y $wy)"
picture="$(screenshot "$window" standalone-scale-03-stored-200)" || fail "no screenshot"
check "the notice shows above the fitted editor" notice_shows "$picture"
check "the stored 200 % is kept for a larger screen" grep -q 'name="percent" val="200"' "$scale_file"
quit
