# Shared helpers of the scripts; source it, do not run it.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export ROOT
BUILD_NATIVE=${BUILD_NATIVE:-$ROOT/build/native}
BUILD_ASAN=${BUILD_ASAN:-$ROOT/build/asan}
BUILD_WINDOWS=${BUILD_WINDOWS:-$ROOT/build/windows}
export BUILD_NATIVE BUILD_ASAN BUILD_WINDOWS

# Wine starts quietly and never asks for Mono or Gecko.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="

log() { printf '== %s\n' "$*" >&2; }

# require_files HINT FILE...: ends the script when a FILE is missing: "missing FILE: HINT".
require_files() {
  local hint=$1 f
  shift
  for f in "$@"; do
    [ -e "$f" ] || { echo "missing $f: $hint" >&2; exit 1; }
  done
}
# require_built PRESETS FILE...: the same, saying which to build: "build the PRESETS first".
require_built() {
  local presets=$1
  shift
  require_files "build the $presets first" "$@"
}

# The checks' tally. pass and fail print one line each, "PASS  WHAT" or "FAIL  WHAT", and count
# into $checks and $failures (a script may add failures it counted otherwise). tally NAME [NOTE]
# prints "NAME: N failed[, NOTE]" and is true when nothing failed.
failures=0
checks=0
pass() { checks=$((checks + 1)); printf 'PASS  %s\n' "$*"; }
fail() { checks=$((checks + 1)) failures=$((failures + 1)); printf 'FAIL  %s\n' "$*"; }
tally() {
  printf '%s: %d failed%s\n' "$1" "$failures" "${2:+, $2}"
  [ "$failures" -eq 0 ]
}

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds, pausing WAIT_STEP seconds (0.05
# unless set) between tries; false once the pauses add up to SECONDS. The time COMMAND itself
# takes comes on top, so a busy machine gets more time, never fewer tries.
wait_until() {
  local step=${WAIT_STEP:-0.05} tries
  tries=$(($(_milliseconds "$1") / $(_milliseconds "$step")))
  shift
  until "$@"; do
    [ "$tries" -gt 0 ] || return 1
    tries=$((tries - 1))
    sleep "$step"
  done
}
# 2.5 -> 2500
_milliseconds() {
  local whole=${1%%.*} part=''
  [[ $1 == *.* ]] && part=${1#*.}
  part=${part}000
  echo $((10#${whole:-0} * 1000 + 10#${part:0:3}))
}
# process_ended PID: for wait_until.
process_ended() { ! kill -0 "$1" 2>/dev/null; }

# Processes and folders that cleanup() removes when the script ends.
_cleanup_pids=()
_cleanup_dirs=()
_cleanup_prefixes=()
cleanup() {
  local p
  for p in "${_cleanup_prefixes[@]}"; do WINEPREFIX=$p wineserver -k >/dev/null 2>&1 || true; done
  for p in "${_cleanup_pids[@]}"; do kill "$p" >/dev/null 2>&1 || true; done
  for p in "${_cleanup_pids[@]}"; do wait "$p" >/dev/null 2>&1 || true; done
  for p in "${_cleanup_dirs[@]}"; do rm -rf "$p"; done
}
trap cleanup EXIT
# A script stopped by timeout or Ctrl-C still cleans up.
trap 'exit 143' TERM INT
on_exit_kill() { _cleanup_pids+=("$1"); }
on_exit_remove() { _cleanup_dirs+=("$1"); }

# start_monitor_sim OUT COMMAND...: starts a monitor-sim COMMAND (the program and its arguments)
# in the background, its output in the file OUT, and waits up to 5 s for its device: the path on
# its first line and, when COMMAND has --link PATH, that link. Sets sim_pid and sim_pty; the
# simulator is stopped when the script ends. Fails, saying so, when no device came.
start_monitor_sim() {
  local out=$1 link='' prev='' a
  shift
  for a in "$@"; do
    [ "$prev" = --link ] && link=$a
    prev=$a
  done
  "$@" >"$out" &
  sim_pid=$!
  on_exit_kill "$sim_pid"
  sim_pty=
  if ! wait_until 5 _monitor_sim_up "$out" "$link"; then
    echo "monitor-sim did not start" >&2
    return 1
  fi
  sim_pty=$(head -n 1 "$out")
}
# _monitor_sim_up OUT LINK: its device's path is on the first line, and LINK (if any) is there.
_monitor_sim_up() { [ "$(wc -l <"$1")" -ge 1 ] && { [ -z "$2" ] || [ -L "$2" ]; }; }

# Starts Xvfb on a free display unless one is set; exports DISPLAY. XVFB_SCREEN sets its size
# (default 1280x1024x24). A display is free when no lock file names it and no server answers on
# it: a server outside a chroot (or in another one) shares the display's abstract socket but not
# its lock file. An Xvfb that could not take its display ends at once; the next one is tried.
start_xvfb() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  local n
  for n in $(seq 90 120); do
    [ -e "/tmp/.X$n-lock" ] && continue
    xdpyinfo -display ":$n" >/dev/null 2>&1 && continue
    Xvfb ":$n" -screen 0 "${XVFB_SCREEN:-1280x1024x24}" -nolisten tcp >/dev/null 2>&1 &
    local pid=$!
    on_exit_kill "$pid"
    if WAIT_STEP=0.1 wait_until 5 _xvfb_answers_or_ended "$pid" ":$n" && kill -0 "$pid" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$pid" 2>/dev/null
  done
  echo "could not start Xvfb" >&2
  return 1
}
_xvfb_answers_or_ended() { ! kill -0 "$1" 2>/dev/null || xdpyinfo -display "$2" >/dev/null 2>&1; }

# The Wine helpers: new_wine_prefix, map_com_port, check_dll_imports.
# shellcheck source=wine.sh
source "$ROOT/scripts/lib/wine.sh"
