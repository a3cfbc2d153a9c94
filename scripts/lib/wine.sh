# Wine's helpers; common.sh sources this file.
# shellcheck shell=bash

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

# com_port_link N: the link in $WINEPREFIX that makes COMn a host device (monitor-sim --link
# makes it for its own pseudo-terminal).
com_port_link() { echo "$WINEPREFIX/dosdevices/com$1"; }

# map_com_port [--keep] N DEVICE [N DEVICE]...: COMn opens DEVICE (a simulated monitor's
# pseudo-terminal) from now on. Wine's mount manager maps the host's serial devices to COM ports
# whenever a wineserver starts; with --keep an entry in Wine's port table holds each port for
# its DEVICE then. --keep waits for the wineserver to end: use it before a persistent one starts.
map_com_port() {
  local keep=0
  [ "$1" = --keep ] && { keep=1; shift; }
  if [ $keep -eq 1 ]; then
    local i args=("$@")
    wineserver -w
    for ((i = 0; i < ${#args[@]}; i += 2)); do
      wine reg add 'HKLM\Software\Wine\Ports' /v "COM${args[i]}" /d "${args[i + 1]}" /f >/dev/null 2>&1
    done
    wineserver -w
  fi
  while [ $# -ge 2 ]; do
    ln -sfn "$2" "$(com_port_link "$1")" || return 1
    shift 2
  done
}

# check_dll_imports EXE DLL...: one line, PASS when EXE imports no DLL but those named (in any
# case, without ".dll"), FAIL naming the others.
check_dll_imports() {
  local exe=$1 others
  shift
  others=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr '[:lower:]' '[:upper:]' |
    sed 's/\.DLL$//' | grep -v -x -F -f <(printf '%s\n' "$@" | tr '[:lower:]' '[:upper:]') | sort | tr '\n' ' ')
  if [ -z "$others" ]; then
    pass "${exe##*/} imports only system DLLs"
  else
    fail "${exe##*/} imports only system DLLs: it also imports ${others% }"
  fi
}
