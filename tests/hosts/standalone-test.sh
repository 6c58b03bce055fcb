#!/usr/bin/env bash
# The Standalone on a JACK dummy server: it opens the JACK device chosen in its
# settings, connects to the server's ports, shows its window with the editor, and
# quits cleanly through its close button, saving its settings.
#
# usage: standalone-test.sh STANDALONE_BINARY

source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

standalone="$1"

host_test_begin standalone
require jackd jack_lsp Xvfb xdotool xwininfo import identify convert

start_jackd
start_xvfb

# The JACK device, as the audio settings dialog would store it. JUCE reads the
# settings from ~/.config/<product>.settings.
settings="$HOME/.config/vortane.settings"
mkdir -p "$(dirname "$settings")"
cat >"$settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
EOF

spawn app "$standalone"
window="$(find_window "$(pid_of app)" '^vortane$' 30)" || fail "the Standalone showed no window"

check "the Standalone's JACK client is connected to the server's playback ports" \
    wait_until 15 jack_connected vortane:out_2 system:playback_2
check "the Standalone's JACK client takes the server's capture ports" \
    jack_connected vortane:in_1 system:capture_1

picture=""
shows_editor() { picture="$(screenshot "$window" standalone-window)" && picture_shows_content "$picture" 256; }
wait_until 15 shows_editor || true
[ -n "$picture" ] || fail "no screenshot of the Standalone's window"
# The editor fills the window below JUCE's title bar and the notice that the input
# is muted: look at the part below them alone.
read -r _ _ width height < <(window_geometry "$window")
check "the Standalone's window shows the editor" \
    picture_shows_content "$picture" 256 "$(( width - 2 ))x$(( height - 81 ))+1+80"
log "screenshot: $picture"

# JUCE draws the window's title bar itself (no window manager here): its close
# button is the rightmost one, a title-bar height wide.
click "$window" $(( width - 13 )) 12

status=0
wait_for_exit app 20 || status=$?
check "the Standalone quits cleanly through its close button (status $status)" [ "$status" -eq 0 ]
check "the Standalone kept the JACK device in its settings" grep -q 'deviceType="JACK"' "$settings"
check "the Standalone saved the plug-in state on quitting" grep -q 'name="filterState"' "$settings"
