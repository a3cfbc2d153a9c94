#!/bin/sh
# The tests of scripts/usb-rig inside its virtual machine (busybox sh, as root): read-outs over
# the kernel's ftdi_sio driver of adapters that QEMU emulates. The host plugs an adapter in by
# starting monitor-sim on its socket and unplugs it by stopping it; this script asks for that
# on the control line (/dev/ttyS1) and waits for the kernel to see it. Everything it finds goes
# to /out (the host's folder, over 9p): the read-outs' files, and "PASS|FAIL label: detail"
# lines in /out/results that the host adds its own checks to.
# shellcheck shell=sh
set -u
OUT=/out
CLI=/rig/veltrask-cli
stty -F /dev/ttyS1 raw -echo
exec 3<>/dev/ttyS1

result() { echo "$*" >>"$OUT/results"; }
check() { # label, condition text, command...: PASS when the command succeeds
  label=$1 detail=$2
  shift 2
  if "$@"; then result "PASS $label: $detail"; else result "FAIL $label: $detail"; fi
}

# Asks the host for a change of the rig: "plug NAME [monitor-sim arguments]" or "unplug NAME".
ask() {
  echo "$*" >&3
  read -r answer <&3
  [ "$answer" = ok ] || result "FAIL rig: the host answered \"$answer\" to \"$*\""
}

# The ttyUSB devices whose adapter has the USB serial number $1, in the order of their numbers.
ttys_of() {
  for t in /sys/class/tty/ttyUSB*; do
    [ -e "$t/device" ] || continue
    usb=$(realpath "$t/device/../..")
    [ "$(cat "$usb/serial" 2>/dev/null)" = "$1" ] && echo "${t##*/}"
  done
}
# Waits up to 10 s until $2 devices (default 1) of the adapter serial $1 are there (0: none).
wait_ttys() {
  want=${2:-1}
  i=0
  while [ "$(ttys_of "$1" | wc -l)" -ne "$want" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && return 1
    sleep 0.1
  done
  make_links
}

# /dev/serial/by-id and by-path as udev's 60-serial.rules names them (there is no udev here):
# by-id usb-<manufacturer>_<product>_<serial>-if<interface>-port<n>, the strings with blanks
# and characters udev does not allow made '_'; by-path pci-<controller>-usb-0:<port>:<config>.
# <interface>-port<n>. Adapters of one identity share the by-id name: the last one takes it.
udev_string() { printf %s "$1" | sed 's/^[[:space:]]*//; s/[[:space:]]*$//; s/[[:space:]]\{1,\}/_/g; s/[^0-9A-Za-z#+.:=@_-]/_/g'; }
make_links() {
  rm -rf /dev/serial
  mkdir -p /dev/serial/by-id /dev/serial/by-path
  for t in /sys/class/tty/ttyUSB*; do
    [ -e "$t/device" ] || continue
    name=${t##*/}
    port=$(cat "$t/device/port_number")
    interface=$(realpath "$t/device/..")
    usb=$(realpath "$interface/..")
    pci=$usb
    while [ "$pci" != / ] && ! basename "$pci" | grep -qE '^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\.[0-9a-f]$'; do
      pci=$(dirname "$pci")
    done
    slot=${interface##*/}
    ln -sf "../../$name" "/dev/serial/by-path/pci-${pci##*/}-usb-0:${slot#*-}-port$port"
    id="$(udev_string "$(cat "$usb/manufacturer")")_$(udev_string "$(cat "$usb/product")")"
    [ -e "$usb/serial" ] && id="${id}_$(udev_string "$(cat "$usb/serial")")"
    ln -sf "../../$name" "/dev/serial/by-id/usb-${id}-if$(cat "$interface/bInterfaceNumber")-port$port"
  done
}

# A read-out, timed: $1 names it (files $OUT/$1.*, logs in $OUT/$1/), the rest are arguments.
readout() {
  name=$1
  shift
  mkdir -p "$OUT/$name"
  time -f "%e %U %S" -o "$OUT/$name.time" "$CLI" --port 1 --dir "$OUT/$name" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"
  echo $? >"$OUT/$name.rc"
}

# Every process's open files: which of them is a ttyUSB device.
holders() {
  n=0
  for fd in /proc/[0-9]*/fd/*; do
    case $(readlink "$fd" 2>/dev/null) in /dev/ttyUSB*) n=$((n + 1)) ;; esac
  done
  echo $n
}

by_id=/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_RIGA-if00-port0

# 1. The whole read-out through /dev/ttyUSB0, traced, at the normal pace (about 42 s); while it
# runs, a second read-out of the same adapter, as root and as a user, by both names; the line
# settings the read-out made; every USB control request to the adapter (usbmon).
ask plug A
wait_ttys RIGA || result "FAIL plug: adapter A did not come"
dev=/dev/$(ttys_of RIGA)
echo "$dev $(ls /dev/serial/by-id) $(ls /dev/serial/by-path)" >"$OUT/names"
stty -a -F "$dev" >"$OUT/stty-before" 2>&1
cat /sys/kernel/debug/usb/usbmon/0u >"$OUT/usbmon" &
usbmon=$!
sleep 0.2
readout normal --device "$dev" --trace &
first=$!
# The read-out lets go of the port between its steps, as the dialog program does; the second
# one comes while it holds the port for its parameters.
i=0
until grep -q "Reading Global parameter" "$OUT/normal.err" 2>/dev/null || [ $i -gt 600 ]; do
  i=$((i + 1))
  sleep 0.1
done
stty -a -F "$dev" >"$OUT/stty-during" 2>&1
"$CLI" --port 1 --device "$dev" --dir /tmp --quiet >/dev/null 2>"$OUT/second-root.err"
echo $? >"$OUT/second-root.rc"
"$CLI" --port 1 --device "$by_id" --dir /tmp --quiet >/dev/null 2>"$OUT/second-root-by-id.err"
echo $? >"$OUT/second-root-by-id.rc"
chmod 0666 "$dev"
su -s /bin/sh tech -c "$CLI --port 1 --device $dev --dir /tmp --quiet" >/dev/null 2>"$OUT/second-user.err"
echo $? >"$OUT/second-user.rc"
# Why the user is refused: the tty's exclusive flag refuses the open itself, to all but root.
su -s /bin/sh tech -c "stty -F $dev" >/dev/null 2>"$OUT/second-user-open.err"
stty -F "$dev" >/dev/null 2>"$OUT/second-root-open.err"
echo $? >"$OUT/second-root-open.rc"
wait "$first"
sleep 0.3
kill "$usbmon"
stty -a -F "$dev" >"$OUT/stty-after" 2>&1
check "exclusive use" "held devices after the read-out: $(holders)" [ "$(holders)" -eq 0 ]

# 2. The same by the by-id name, --fast, traced.
readout fast-by-id --device "$by_id" --fast --trace

# 3. Unplugged in the parameter read-out: the monitor hangs up after row 10, which closes its
# socket and so unplugs the adapter. Then plugged in again: it gets its old number back, so
# nothing kept the device.
ask unplug A
wait_ttys RIGA 0 || result "FAIL unplug: adapter A stayed"
ask plug A --scenario hangup
wait_ttys RIGA || result "FAIL plug: adapter A did not come back"
before=$(ttys_of RIGA)
readout unplugged --device "$by_id" --fast
wait_ttys RIGA 0 || result "FAIL unplug: adapter A stayed after its monitor hung up"
ls /dev/ttyUSB* /dev/serial/by-id/ 2>&1 | tr '\n' ' ' >"$OUT/unplugged.devices"
check "unplug" "processes holding a ttyUSB device after the read-out: $(holders)" [ "$(holders)" -eq 0 ]
ask plug A
wait_ttys RIGA || result "FAIL plug: adapter A did not come back"
check "unplug" "the port released: the adapter comes back as $before, its number before" \
  [ "$(ttys_of RIGA)" = "$before" ]

# 4. Plugged in again while a program holds the old device: a new number; the by-id name
# follows the adapter.
old=/dev/$(ttys_of RIGA)
sleep 1000 <>"$old" &
holder=$!
sleep 0.2
ask unplug A
wait_ttys RIGA 0 || result "FAIL unplug: adapter A stayed"
ask plug A
wait_ttys RIGA || result "FAIL plug: adapter A did not come back"
new=/dev/$(ttys_of RIGA)
echo "$old $new $(readlink "$by_id")" >"$OUT/replug.names"
check "re-plug" "held $old, back as $new" [ "$new" != "$old" ]
readout replugged --device "$by_id" --fast
kill "$holder"

# 5. Two adapters of one identity (the same USB serial number), each with its own monitor: one
# by-id name for both, a by-path name each; both read out at once by their by-path names.
ask plug B --set serial=111111
ask plug C --set serial=222222 --set position=2
wait_ttys TWIN 2 || result "FAIL plug: the twins did not both come"
ls /dev/serial/by-id >"$OUT/twins.by-id"
ls /dev/serial/by-path >"$OUT/twins.by-path"
for port in 2 3; do
  path=$(ls /dev/serial/by-path/*-usb-0:$port:1.0-port0)
  readout "twin-port$port" --device "$path" --fast &
done
wait
# The two as a set, its summary and document naming each monitor's adapter.
b=$(ls /dev/serial/by-path/*-usb-0:2:1.0-port0)
c=$(ls /dev/serial/by-path/*-usb-0:3:1.0-port0)
readout set --device "$b" --port 3 --device "$c" --fast
readout set-json --device "$b" --port 3 --device "$c" --fast --json

"$CLI" --list-ports >"$OUT/list-ports" 2>&1
"$CLI" --list-ports --json >"$OUT/list-ports.json" 2>&1
"$CLI" --port 1 --device /dev/ttyUSB7 --quiet >/dev/null 2>"$OUT/missing.err"
echo "done" >&3
