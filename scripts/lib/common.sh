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

# require_built PRESETS FILE...: ends the script, saying which to build, when a FILE is missing:
# "missing FILE: build the PRESETS first".
require_built() {
  local presets=$1 f
  shift
  for f in "$@"; do
    [ -e "$f" ] || { echo "missing $f: build the $presets first" >&2; exit 1; }
  done
}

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
  local out=$1 link= prev= a
  shift
  for a in "$@"; do
    [ "$prev" = --link ] && link=$a
    prev=$a
  done
  "$@" >"$out" &
  sim_pid=$!
  on_exit_kill "$sim_pid"
  sim_pty=
  for _ in $(seq 100); do
    if [ "$(wc -l <"$out")" -ge 1 ] && { [ -z "$link" ] || [ -L "$link" ]; }; then
      sim_pty=$(head -n 1 "$out")
      return 0
    fi
    sleep 0.05
  done
  echo "monitor-sim did not start" >&2
  return 1
}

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
    local i
    for i in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
  done
  echo "could not start Xvfb" >&2
  return 1
}

# Creates a fresh Wine prefix in a temp folder, exports WINEPREFIX. Courier New resolves to an
# installed fixed-pitch face so that the list columns line up.
new_wine_prefix() {
  local dir
  dir=$(mktemp -d /tmp/veltrask-wine.XXXXXX)
  on_exit_remove "$dir"
  export WINEPREFIX=$dir/prefix
  _cleanup_prefixes+=("$WINEPREFIX")
  wineboot --init >/dev/null 2>&1 || true
  local settings=(
    # Without a window manager, Wine waits 2 s for each closed managed window.
    'HKCU\Software\Wine\X11 Driver' Managed N
    # A crashing program ends instead of waiting in the debugger.
    'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' Debugger ''
    'HKCU\Software\Wine\Fonts\Replacements' 'Courier New' 'Liberation Mono'
  )
  local i
  for ((i = 0; i < ${#settings[@]}; i += 3)); do
    wine reg add "${settings[i]}" /v "${settings[i + 1]}" /d "${settings[i + 2]}" /f >/dev/null 2>&1 || true
  done
  # Callers may want a server of their own (the mount manager maps ports when one starts).
  wineserver -w
}
