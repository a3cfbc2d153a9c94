# Checks and input for the Wine GUI tests; source it after common.sh, with probe_exe set to
# veltrask-probe.exe. Each check prints one line (common.sh's pass and fail).
# shellcheck shell=bash

# expect NAME EXPECTED ACTUAL
expect() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/        /' | head -40
  fi
}
# eventually NAME EXPECTED COMMAND...: for changes the program makes on its own time.
eventually() {
  local name=$1 expected=$2 actual
  shift 2
  WAIT_STEP=0.2 wait_until 10 _shows "$@"
  expect "$name" "$expected" "$actual"
}
# _shows COMMAND...: whether COMMAND prints $expected; keeps what it printed in $actual.
_shows() {
  actual=$("$@")
  [ "$actual" == "$expected" ]
}

# shellcheck disable=SC2154 # probe_exe: set by the sourcing script
probe() { timeout 150 wine "$probe_exe" "$@" | tr -d '\r'; }

# keys TITLE KEY...: types keys as a user does (XTEST) once the window titled TITLE has the
# keyboard focus. Keys sent to one window with XSendEvent arrive twice when that window closes
# on the first: the input method hands the event on to the next window in focus.
# Without a window manager Wine moves the X focus itself; on a busy machine it has been seen to
# activate a new box and leave the X focus on the window underneath. Then the window is given
# the focus as a click would give it, once (after 8 s), and that is said on stderr.
keys() {
  local title=$1 x
  shift
  if ! WAIT_STEP=0.1 wait_until 8 has_focus "$title"; then
    x=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    echo "\"$title\" has no keyboard focus for $*; focusing it" >&2
    [ -n "$x" ] && xdotool windowfocus "$x" 2>/dev/null
    if ! WAIT_STEP=0.1 wait_until 2 has_focus "$title"; then
      echo "\"$title\" has no keyboard focus for $*" >&2
      return 1
    fi
  fi
  xdotool key "$@" 2>/dev/null
}
# has_focus TITLE: the visible window titled TITLE has the keyboard focus.
has_focus() {
  local x
  x=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$x" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" == "$x" ]
}

# app_ends NAME: the process app_pid ends within 15 s.
# shellcheck disable=SC2154 # app_pid: set by the sourcing script
app_ends() {
  if WAIT_STEP=0.1 wait_until 15 process_ended "$app_pid"; then
    wait "$app_pid" 2>/dev/null
    pass "$1"
    return 0
  fi
  fail "$1"
  echo "windows still open:" >&2
  probe windows >&2
  kill "$app_pid" 2>/dev/null
  return 1
}

# Makes the prefix ready for windows that are shown and driven: the frame's buttons are drawn
# from Marlett, which Wine ships but this Wine does not find; then one wineserver for the whole
# run, detached from the script's pipes (one that a `$(wine ...)` started would hold the
# substitution open for as long as the program runs).
prepare_gui_prefix() {
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  wineserver -w
  wineserver -p </dev/null >/dev/null 2>&1
}
