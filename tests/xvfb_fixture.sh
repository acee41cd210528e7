#!/usr/bin/env bash
# Starts or stops an Xvfb that the tests needing a real X server share, optionally with a
# small standard window manager (openbox) on it for the tests of what a user's desktop does.
#   xvfb_fixture.sh start <folder> [--window-manager]
#                                    starts Xvfb on a free display (no TCP) and writes the
#                                    display (":n") to <folder>/xvfb.display, its pid to
#                                    <folder>/xvfb.pid; with --window-manager also openbox,
#                                    its pid in <folder>/wm.pid, once it manages the screen
#   xvfb_fixture.sh stop <folder>    stops them and removes the files
set -euo pipefail
action=${1:?start or stop}
dir=${2:?folder}
option=${3:-}
display_file="$dir/xvfb.display"
pid_file="$dir/xvfb.pid"
wm_pid_file="$dir/wm.pid"

stop() {
  local f
  for f in "$wm_pid_file" "$pid_file"; do
    if [ -s "$f" ]; then
      kill "$(cat "$f")" 2>/dev/null || true
    fi
  done
  rm -f "$display_file" "$pid_file" "$wm_pid_file"
}

# True once a window manager announces itself on the root window of $DISPLAY.
wm_announced() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

start_window_manager() {
  # Its configuration and cache stay in the fixture's folder; the configuration is the
  # system's default (four workspaces, new windows take the focus).
  mkdir -p "$dir/wm-config" "$dir/wm-cache"
  XDG_CONFIG_HOME="$dir/wm-config" XDG_CACHE_HOME="$dir/wm-cache" \
    setsid openbox --sm-disable </dev/null >"$dir/wm.log" 2>&1 &
  echo $! >"$wm_pid_file"
  local tries
  for tries in $(seq 1200); do
    wm_announced && return 0
    kill -0 "$(cat "$wm_pid_file")" 2>/dev/null || break
    sleep 0.05
  done
  echo "openbox did not start:" >&2
  cat "$dir/wm.log" >&2 || true
  return 1
}

# Starts Xvfb on a display it picks itself and waits for it to accept connections; sets
# $number. Fails at once when the server ends and after 60 s of no answer.
start_xvfb() {
  local fifo
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/xvfb-fixture.XXXXXX")
  mkfifo "$fifo"
  # The server writes its display number into the fifo once it accepts connections. Its
  # output goes to a log, so CTest does not wait for it to end.
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$fifo" \
    </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! >"$pid_file"
  number=""
  read -r -t 60 number <"$fifo" || true
  rm -f "$fifo"
  if [ -n "$number" ] && kill -0 "$(cat "$pid_file")" 2>/dev/null; then
    return 0
  fi
  echo "Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2 || true
  return 1
}

case "$action" in
  start)
    stop
    mkdir -p "$dir"
    case "$option" in
      "" | --window-manager) ;;
      *) echo "unknown option $option" >&2; exit 2 ;;
    esac
    for tool in Xvfb ${option:+openbox xprop}; do
      command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
    done
    # A busy or freshly booted machine can lose a start to a race with another server or a
    # slow first run, so a failed start is made again from scratch, up to five times.
    for attempt in 1 2 3 4 5; do
      if start_xvfb && { [ -z "$option" ] || DISPLAY=":$number" start_window_manager; }; then
        echo ":$number" >"$display_file"
        echo "Xvfb running on :$number${option:+ with a window manager}"
        exit 0
      fi
      echo "start $attempt of 5 failed" >&2
      stop
    done
    exit 1
    ;;
  stop)
    stop
    ;;
  *)
    echo "usage: $0 start <folder> [--window-manager] | stop <folder>" >&2
    exit 2
    ;;
esac
