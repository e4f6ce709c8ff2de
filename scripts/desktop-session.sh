#!/usr/bin/env bash
# A private desktop session for tests, with nothing shared with the machine's
# own: a virtual X server on a free display, a session D-Bus, the
# accessibility bus, a small window manager, and a PulseAudio server with a
# null sink and a null source on a private socket. All state lives in one
# fresh temporary directory. Runs as root in a plain container (no systemd,
# no sound card, no display).
#
#   desktop-session.sh check        lists missing programs (exit 3 if any)
#   desktop-session.sh start        starts everything, waits until each part
#                                   answers, prints the environment to use
#                                   ("export NAME='value'" lines; also in
#                                   $QUORVEL_DESKTOP_SESSION/env)
#   desktop-session.sh stop DIR     stops exactly what `start` started in DIR
#                                   (and what those and the session's buses
#                                   started), removes DIR
#   desktop-session.sh audio-stop DIR   kills the session's audio server
#   desktop-session.sh audio-start DIR  starts it again on the same socket
set -euo pipefail

READY_LIMIT_SECONDS=${QUORVEL_DESKTOP_READY_LIMIT:-30}
AT_SPI_BUS_LAUNCHER=${AT_SPI_BUS_LAUNCHER:-/usr/libexec/at-spi-bus-launcher}

missing_programs() {
  local missing=()
  local program
  for program in Xvfb dbus-daemon dbus-send openbox xprop pulseaudio pactl parecord paplay; do
    command -v "$program" >/dev/null 2>&1 || missing+=("$program")
  done
  [ -x "$AT_SPI_BUS_LAUNCHER" ] || missing+=("$AT_SPI_BUS_LAUNCHER")
  echo "${missing[*]}"
}

# Every descendant of a process, children before grandchildren.
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

alive() { kill -0 "$1" 2>/dev/null; }

# Services the session's buses started on demand (at-spi2-registryd ...):
# the bus daemon detaches them, but their environment names the bus.
activated_by_buses() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    if grep -qaz "^DBUS_STARTER_ADDRESS=unix:path=$1/" "$environ" 2>/dev/null; then
      pid=${environ#/proc/}
      echo "${pid%/environ}"
    fi
  done
}

# Stops the processes recorded in DIR/pids, newest first, each with whatever
# it started; waits for them, then removes DIR.
stop_session() {
  local dir=$1
  [ -f "$dir/pids" ] || { rm -rf "$dir"; return 0; }
  local recorded=() all=() pid name
  while read -r pid name; do recorded=("$pid" "${recorded[@]}"); done <"$dir/pids"
  # The whole tree first: a child whose parent is gone is no longer found.
  while read -r pid; do recorded=("$pid" "${recorded[@]}"); done < <(activated_by_buses "$dir")
  for pid in "${recorded[@]}"; do
    alive "$pid" || continue
    all+=("$pid")
    while read -r child; do all+=("$child"); done < <(descendants "$pid")
  done
  for pid in "${all[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  local deadline=$((SECONDS + 5))
  for pid in "${all[@]}"; do
    while alive "$pid" && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
    if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$dir"
}

record() { echo "$1 $2" >>"$SESSION/pids"; }

# Polls `command...` until it succeeds; on time-out stops the session and fails.
wait_until() {
  local what=$1
  shift
  local deadline=$((SECONDS + READY_LIMIT_SECONDS))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "desktop-session: $what did not answer within ${READY_LIMIT_SECONDS} s; logs in $SESSION:" >&2
      tail -n 20 "$SESSION"/*.log >&2 || true
      stop_session "$SESSION"
      exit 1
    fi
    sleep 0.05
  done
}

display_known() { [ -s "$SESSION/display.num" ]; }
# Asked without activating anything: a call to org.a11y.Bus before our
# launcher owns the name would have the bus start a second launcher.
a11y_bus_answers() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q 'boolean true' &&
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress
}
window_manager_answers() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# The audio server, on the session's private socket, with one null sink and
# one null source as the defaults.
start_audio() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --system=false --use-pid-file=false --disable-shm=true \
    -L "module-native-protocol-unix socket=$SESSION/pulse.sock auth-anonymous=1" \
    -L "module-null-sink sink_name=quorvel_speakers" \
    -L "module-null-source source_name=quorvel_mic" \
    >>"$SESSION/pulseaudio.log" 2>&1 &
  record $! pulseaudio
  export PULSE_SERVER=unix:$SESSION/pulse.sock
  wait_until "PulseAudio" pactl info
  pactl set-default-sink quorvel_speakers >/dev/null
  pactl set-default-source quorvel_mic >/dev/null
}

# Ends the session's audio server (as a crash would: SIGKILL) and forgets it.
stop_audio() {
  local pid name kept=()
  while read -r pid name; do
    if [ "$name" = pulseaudio ]; then
      kill -KILL "$pid" 2>/dev/null || true
      while alive "$pid"; do sleep 0.05; done
    else
      kept+=("$pid $name")
    fi
  done <"$SESSION/pids"
  printf '%s\n' "${kept[@]}" >"$SESSION/pids"
  rm -f "$SESSION/pulse.sock"
}

# The session's environment, from its directory.
enter_session() {
  SESSION=$1
  [ -f "$SESSION/pids" ] && [ -f "$SESSION/env" ] || { echo "desktop-session: $SESSION is not a session directory" >&2; exit 2; }
  # shellcheck disable=SC1091
  . "$SESSION/env"
}

start_session() {
  local missing
  missing=$(missing_programs)
  if [ -n "$missing" ]; then
    echo "desktop-session: missing programs: $missing" >&2
    exit 3
  fi
  SESSION=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-desktop.XXXXXX")
  : >"$SESSION/pids"
  mkdir -p "$SESSION/home/.config" "$SESSION/home/.cache" "$SESSION/xdg"
  chmod 700 "$SESSION/xdg"
  # Nothing of the session may land in the real home or runtime directory.
  export HOME=$SESSION/home XDG_RUNTIME_DIR=$SESSION/xdg
  export XDG_CONFIG_HOME=$SESSION/home/.config XDG_CACHE_HOME=$SESSION/home/.cache
  unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS PULSE_SERVER

  # The server picks a free display itself and writes its number.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$SESSION/display.num" \
    >"$SESSION/xvfb.log" 2>&1 &
  record $! Xvfb
  wait_until "Xvfb" display_known
  export DISPLAY=:$(tr -d '[:space:]' <"$SESSION/display.num")

  # Started after DISPLAY and XDG_RUNTIME_DIR are set: what it launches on
  # demand inherits them.
  dbus-daemon --session --fork --nosyslog --address="unix:path=$SESSION/bus" --print-pid=1 \
    >"$SESSION/dbus.pid" 2>"$SESSION/dbus.log"
  record "$(tr -d '[:space:]' <"$SESSION/dbus.pid")" dbus-daemon
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$SESSION/bus

  "$AT_SPI_BUS_LAUNCHER" --launch-immediately >"$SESSION/at-spi.log" 2>&1 &
  record $! at-spi-bus-launcher
  wait_until "the accessibility bus" a11y_bus_answers
  # Accessibility switched on, as on a desktop whose user asked for it (a test
  # that needs it off switches it off itself).
  # (With a reply awaited: a message sent without one may be lost at exit.)
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

  openbox --sm-disable >"$SESSION/openbox.log" 2>&1 &
  record $! openbox
  wait_until "the window manager" window_manager_answers

  start_audio

  local name
  {
    for name in QUORVEL_DESKTOP_SESSION HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CACHE_HOME DISPLAY \
      DBUS_SESSION_BUS_ADDRESS PULSE_SERVER; do
      if [ "$name" = QUORVEL_DESKTOP_SESSION ]; then
        printf "export %s='%s'\n" "$name" "$SESSION"
      else
        printf "export %s='%s'\n" "$name" "${!name}"
      fi
    done
  } >"$SESSION/env"
  cat "$SESSION/env"
}

case "${1:-}" in
  check)
    missing=$(missing_programs)
    if [ -n "$missing" ]; then
      echo "$missing"
      exit 3
    fi
    ;;
  start) start_session ;;
  stop)
    [ -n "${2:-}" ] || { echo "usage: $0 stop DIR" >&2; exit 2; }
    [ -f "$2/pids" ] || { echo "desktop-session: $2 is not a session directory" >&2; exit 2; }
    stop_session "$2"
    ;;
  audio-stop | audio-start)
    [ -n "${2:-}" ] || { echo "usage: $0 $1 DIR" >&2; exit 2; }
    enter_session "$2"
    if [ "$1" = audio-stop ]; then stop_audio; else start_audio; fi
    ;;
  *)
    echo "usage: $0 check | start | stop DIR | audio-stop DIR | audio-start DIR" >&2
    exit 2
    ;;
esac
