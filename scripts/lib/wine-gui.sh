# Checks and input for the Wine GUI tests; source it after common.sh, with probe_exe set to
# veltrask-probe.exe. Each check prints one line; `failures` and `checks` count them.
# shellcheck shell=bash

failures=0
checks=0
pass() { checks=$((checks + 1)); printf 'ok   %s\n' "$1"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); printf 'FAIL %s\n' "$1"; }
# expect NAME EXPECTED ACTUAL
expect() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/       /' | head -40
  fi
}
# eventually NAME EXPECTED COMMAND...: for changes the program makes on its own time.
eventually() {
  local name=$1 expected=$2 actual _
  shift 2
  for _ in $(seq 50); do
    actual=$("$@")
    [ "$actual" == "$expected" ] && break
    sleep 0.2
  done
  expect "$name" "$expected" "$actual"
}

# shellcheck disable=SC2154 # probe_exe: set by the sourcing script
probe() { timeout 150 wine "$probe_exe" "$@" | tr -d '\r'; }

# keys TITLE KEY...: types keys as a user does (XTEST) once the window titled TITLE has the
# keyboard focus. Keys sent to one window with XSendEvent arrive twice when that window closes
# on the first: the input method hands the event on to the next window in focus.
keys() {
  local title=$1 x _
  shift
  for _ in $(seq 50); do
    x=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
    if [ -n "$x" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" == "$x" ]; then
      xdotool key "$@" 2>/dev/null
      return 0
    fi
    sleep 0.1
  done
  echo "\"$title\" has no keyboard focus for $*" >&2
  return 1
}

# app_ends NAME: the process app_pid ends within 15 s.
# shellcheck disable=SC2154 # app_pid: set by the sourcing script
app_ends() {
  local _
  for _ in $(seq 150); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      wait "$app_pid" 2>/dev/null
      pass "$1"
      return 0
    fi
    sleep 0.1
  done
  fail "$1"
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

# Prints the count of checks and exits with their verdict.
finish_checks() {
  echo
  if [ "$failures" -eq 0 ]; then
    echo "$1: all $checks checks passed"
    exit 0
  fi
  echo "$1: $failures of $checks checks FAILED"
  exit 1
}
