# Helpers for tests that run the built plug-in in real hosts. Source this file from a
# test script (bash), then call host_test_begin first.
#
# Every test gets a scratch folder that is also HOME, its own JACK server (dummy
# backend, private server name) and its own X server, so tests can run side by side
# and never touch the user's files, sound card or display. Every process started
# through spawn dies with the test: it is stopped on exit, and the kernel sends it
# SIGTERM if the test itself is killed (a CTest time-out).
#
# Window helpers (find, click, type, keys, screenshots) use xdotool and ImageMagick
# on the private display.

set -euo pipefail

declare -a spawned_names=()
declare -A spawned_pids=()
declare -A spawned_logs=()

host_test_name=""
host_work=""
host_shots=""
host_failed=0

# host_test_begin NAME: scratch folder, HOME, clean-up trap. Pictures go to
# $VORTANE_HOST_SCREENSHOTS (or the scratch folder when unset).
host_test_begin()
{
    host_test_name="$1"
    host_work="$(mktemp -d "${TMPDIR:-/tmp}/vortane-host-$1.XXXXXX")"
    host_shots="${VORTANE_HOST_SCREENSHOTS:-$host_work/screenshots}"
    mkdir -p "$host_work/home" "$host_shots"

    export HOME="$host_work/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    export XDG_RUNTIME_DIR="$host_work/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

    # A JACK client must never start a server of its own, and nothing may reach a
    # display or sound server that this test did not start.
    export JACK_NO_START_SERVER=1
    unset DISPLAY WAYLAND_DISPLAY JACK_DEFAULT_SERVER PULSE_SERVER

    trap host_test_end EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

host_test_end()
{
    local status=$?
    set +e
    trap - EXIT

    local i
    for (( i = ${#spawned_names[@]} - 1; i >= 0; --i )); do
        stop "${spawned_names[$i]}" 5 >/dev/null 2>&1
    done

    if [ "$status" -ne 0 ] || [ "$host_failed" -ne 0 ]; then
        for name in "${spawned_names[@]}"; do
            echo "---- last lines of $name (${spawned_logs[$name]})"
            tail -n 30 "${spawned_logs[$name]}" 2>/dev/null
        done
        [ "$status" -ne 0 ] || status=1
    fi

    if [ -n "${VORTANE_KEEP_HOST_WORK:-}" ]; then
        echo "kept $host_work"
    else
        rm -rf "$host_work"
    fi

    exit "$status"
}

# require COMMAND...: fails at once, naming what is missing.
require()
{
    local missing=() command
    for command in "$@"; do
        command -v "$command" >/dev/null 2>&1 || missing+=("$command")
    done
    [ "${#missing[@]}" -eq 0 ] || fail "missing ${missing[*]}: run scripts/install-deps"
}

log() { echo "[$host_test_name] $*"; }

fail()
{
    echo "[$host_test_name] FAILED: $*" >&2
    host_failed=1
    exit 1
}

# check CONDITION_DESCRIPTION COMMAND...: fails the test when the command fails.
check()
{
    local what="$1"
    shift
    "$@" || fail "$what"
    log "ok: $what"
}

# wait_until SECONDS COMMAND...: polls the command every 0.1 s until it succeeds.
wait_until()
{
    local deadline=$(( SECONDS + $1 ))
    shift
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# spawn NAME COMMAND...: starts a process in the background, its output in
# $host_work/NAME.log, its input from $spawn_input (default /dev/null). It gets
# SIGTERM if this shell dies. Never call it inside $( ).
spawn()
{
    local name="$1"
    shift
    local logfile="$host_work/$name.log"
    setpriv --pdeathsig TERM -- "$@" >"$logfile" 2>&1 <"${spawn_input:-/dev/null}" &
    spawned_names+=("$name")
    spawned_pids[$name]=$!
    spawned_logs[$name]="$logfile"
}

# run_bounded SECONDS COMMAND...: runs a command in the foreground, killed when it
# takes longer or when this shell dies.
run_bounded()
{
    local seconds="$1"
    shift
    setpriv --pdeathsig TERM -- timeout --kill-after=5 "$seconds" "$@"
}

# hold_input NAME: makes a FIFO that this shell holds open and sets held_input to its
# path; give it as spawn_input to a program that reads commands and would quit at the
# end of its input.
held_input=""
hold_input()
{
    held_input="$host_work/$1.input"
    mkfifo -m 600 "$held_input"
    local fd
    exec {fd}<>"$held_input"
}

pid_of() { echo "${spawned_pids[$1]}"; }
log_of() { echo "${spawned_logs[$1]}"; }

# Bash reaps its children as they end, so kill -0 fails once a child has gone.
pid_gone() { ! kill -0 "$1" 2>/dev/null; }

# stop NAME [GRACE_SECONDS]: SIGTERM, then SIGKILL after the grace time. Returns the
# process's exit status (143 for a process that ended on SIGTERM).
stop()
{
    local name="$1" grace="${2:-5}"
    local pid="${spawned_pids[$name]:-}"
    [ -n "$pid" ] || return 0

    if kill -0 "$pid" 2>/dev/null; then
        kill -TERM "$pid" 2>/dev/null || true
        wait_until "$grace" pid_gone "$pid" || kill -KILL "$pid" 2>/dev/null || true
    fi

    local status=0
    wait "$pid" 2>/dev/null || status=$?
    unset "spawned_pids[$name]"
    return "$status"
}

# report_threads NAME PID: what each thread of a process that did not end is doing, to
# $host_work/NAME-threads.txt: a backtrace per thread where gdb may attach, else each
# thread's name, state and kernel wait channel.
report_threads()
{
    local file="$host_work/$1-threads.txt" task
    if ! { command -v gdb >/dev/null 2>&1 \
           && timeout 60 gdb -batch -nx -p "$2" -ex 'thread apply all bt 30' >"$file" 2>&1 \
           && grep -q '^Thread ' "$file"; }; then
        for task in /proc/"$2"/task/*; do
            echo "$(cat "$task/comm" 2>/dev/null) $(awk '{ print $3 }' "$task/stat" 2>/dev/null) $(cat "$task/wchan" 2>/dev/null)"
        done >"$file"
    fi
    log "$1 is still running; its threads: $file"
    sed -n '1,200p' "$file" | grep -E '^(Thread |#[0-9] )' | head -60 || true
}

# wait_for_exit NAME SECONDS: waits for a process to end by itself and returns its
# exit status; 124 when it is still running after the time.
wait_for_exit()
{
    local name="$1" pid="${spawned_pids[$1]}"
    if ! wait_until "$2" pid_gone "$pid"; then
        report_threads "$name" "$pid"
        return 124
    fi
    local status=0
    wait "$pid" 2>/dev/null || status=$?
    unset "spawned_pids[$name]"
    return "$status"
}

#-------------------------------------------------------------------------------------
# JACK

# start_jackd [RATE] [PERIOD]: a JACK server with the dummy backend under a private
# name, exported as JACK_DEFAULT_SERVER for every client started afterwards. Called
# again, it replaces the server with a fresh one (the old log is kept beside).
jackd_starts=0
start_jackd()
{
    if [ -n "${spawned_pids[jackd]:-}" ]; then
        stop jackd || true
        mv "${spawned_logs[jackd]}" "$host_work/jackd-$jackd_starts.log"
    fi
    jackd_starts=$(( jackd_starts + 1 ))

    export JACK_DEFAULT_SERVER="vortane-$host_test_name-$$-$jackd_starts"
    spawn jackd jackd --name "$JACK_DEFAULT_SERVER" \
        -d dummy --rate "${1:-48000}" --period "${2:-2048}" --capture 2 --playback 2
    # Polls with a plain client: jack_wait gives up on a server that is still starting.
    wait_until 20 jack_port_exists system:playback_2 || fail "the JACK dummy server did not start"
    log "JACK server $JACK_DEFAULT_SERVER is up"
}

# jack_port_exists PORT
jack_port_exists() { jack_lsp 2>/dev/null | grep -qxF "$1"; }

# jack_connected FROM TO
jack_connected() { jack_lsp -c "$1" 2>/dev/null | grep -qxF "   $2"; }

#-------------------------------------------------------------------------------------
# The Standalone

# write_standalone_jack_settings FILE: the Standalone's settings with the JACK device,
# as its audio settings dialog would store them. JUCE reads them from
# ~/.config/<product>.settings.
write_standalone_jack_settings()
{
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
EOF
}

#-------------------------------------------------------------------------------------
# X display

# start_xvfb: a private X server, exported as DISPLAY. It takes a random display
# number from 200 up, never :0, which JUCE falls back to when DISPLAY is unset: a
# program started elsewhere without a display must not end up on this one.
start_xvfb()
{
    local displayfile="$host_work/xvfb.display" logfile="$host_work/xvfb.log" attempt number
    for attempt in 1 2 3 4 5 6 7 8; do
        number=$(( 200 + RANDOM % 800 ))
        : >"$displayfile"
        setpriv --pdeathsig TERM -- Xvfb ":$number" -displayfd 3 -nolisten tcp -noreset \
            -screen 0 1920x1080x24 3>"$displayfile" >"$logfile" 2>&1 </dev/null &
        spawned_names+=(xvfb)
        spawned_pids[xvfb]=$!
        spawned_logs[xvfb]="$logfile"

        # Ends at once when the number is taken; otherwise writes it when ready.
        wait_until 15 xvfb_settled "$displayfile" "$!" || true
        if grep -qx "$number" "$displayfile"; then
            export DISPLAY=":$number"
            log "X server on $DISPLAY"
            return 0
        fi
        stop xvfb || true
    done
    fail "Xvfb did not start"
}

xvfb_settled() { grep -q '^[0-9][0-9]*$' "$1" || pid_gone "$2"; }

# start_window_manager: openbox on the test's X server, as on a user's desktop: it
# decorates, places and focuses the hosts' windows, and a click in a window moves the
# keyboard focus through the window manager and the host first.
start_window_manager()
{
    require openbox xprop
    spawn openbox openbox --sm-disable
    wait_until 15 window_manager_runs || fail "openbox did not take the screen"
    log "openbox manages $DISPLAY"
}

window_manager_runs() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id # 0x'; }

# find_window PID TITLE_REGEX SECONDS: prints the id of the first visible window of the
# process whose title matches.
find_window()
{
    local pid="$1" title="$2" deadline=$(( SECONDS + $3 )) id
    while [ "$SECONDS" -lt "$deadline" ]; do
        id="$(xdotool search --all --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1 || true)"
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.2
    done
    return 1
}

# window_geometry WINDOW: prints "X Y WIDTH HEIGHT" (position on the screen).
window_geometry()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /^  Width/ { w = $NF } /^  Height/ { h = $NF } END { print x, y, w, h }'
}

# click WINDOW X Y [BUTTON]: moves the pointer to a point of the window and clicks,
# as real pointer events (XTEST).
click()
{
    xdotool mousemove --sync --window "$1" "$2" "$3" click "${4:-1}"
}

# drag WINDOW X1 Y1 X2 Y2: presses the left button at one point, moves in steps to the
# other and releases there.
drag()
{
    local win="$1" x1="$2" y1="$3" x2="$4" y2="$5" i
    xdotool mousemove --sync --window "$win" "$x1" "$y1" mousedown 1
    for i in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --sync --window "$win" $(( x1 + (x2 - x1) * i / 8 )) $(( y1 + (y2 - y1) * i / 8 ))
        sleep 0.03
    done
    xdotool mouseup 1
}

# double_click WINDOW X Y: two quick clicks of the left button at a point of the window,
# as a hand makes them; the keyboard focus goes wherever the window system puts it.
double_click()
{
    xdotool mousemove --sync --window "$1" "$2" "$3" click --repeat 2 --delay 80 1
}

# type_keys TEXT... and press_keys_here KEY...: real key events to whichever window has
# the keyboard focus, as a user types, without moving the focus first.
type_keys() { xdotool type --delay 30 -- "$*"; }
press_keys_here() { xdotool key --delay 30 "$@"; }

# screenshot WINDOW NAME: writes the window's pixels as it shows on the screen to
# $host_shots/NAME.png and prints the path.
screenshot()
{
    local file="$host_shots/$2.png"
    import -window "$1" "png:$file" 2>>"$host_work/import.log" || return 1
    echo "$file"
}

# picture_size FILE: prints "WIDTH HEIGHT".
picture_size() { identify -format '%w %h\n' "$1"; }

# picture_shows_content FILE MIN_COLOURS [REGION]: a window that was never painted is
# one flat colour; drawn controls, text and images bring many. REGION (WxH+X+Y)
# limits the look to a part of the picture.
picture_shows_content()
{
    local colours
    colours="$(convert "$1" ${3:+-crop "$3" +repage} -format '%k' info:)"
    log "$1${3:+ ($3)} has $colours colours"
    [ "$colours" -ge "$2" ]
}
