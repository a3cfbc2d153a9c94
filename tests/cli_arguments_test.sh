#!/usr/bin/env bash
# veltrask-cli's answers to its arguments: exit status and the text on stderr or stdout.
#   tests/cli_arguments_test.sh VELTRASK_CLI VERSION [MONITOR_SIM]
# With monitor-sim, --list-ports is also checked against a simulated port.
set -u
cli=$1
version=$2
sim=${3:-}
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
check() {  # label, expected status, expected text (grep -F), arguments...
  local label=$1 want=$2 text=$3
  shift 3
  local out status
  out=$("$cli" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    fail "$label: status $status (want $want), output:"
    echo "$out" | head -n 8
  fi
  # With --json, stdout is one JSON document, whatever the outcome.
  if [[ " $* " == *" --json "* ]] && ! "$cli" "$@" 2>/dev/null | python3 -m json.tool >/dev/null 2>&1; then
    fail "$label: stdout is not one JSON document:"
    "$cli" "$@" 2>/dev/null | head -n 8
  fi
}
check_not() {  # label, text that must not show on stdout (grep -F), arguments...; status 0
  local label=$1 text=$2
  shift 2
  local out status
  out=$("$cli" "$@" 2>/dev/null)
  status=$?
  if [ "$status" -ne 0 ] || grep -qF -- "$text" <<<"$out"; then
    fail "$label: status $status (want 0), output:"
    echo "$out" | head -n 8
  fi
}
work_usage=$(mktemp -d)
on_exit_remove "$work_usage"
check "unknown argument" 2 "unknown argument '--bogus'" --bogus
check "port without number" 2 "--port needs a number" --port
check "port not a number" 2 "--port needs a number" --port x3
check "help" 0 "Usage: veltrask-cli" --help
check "help names --list-ports" 0 "--list-ports" --help
check "help names --fast" 0 "--fast" --help
check "probe window without --fast" 2 "--probe-ms goes with --fast" --probe-ms 500
check "probe window of 0 ms" 2 "--probe-ms needs a number of milliseconds from 1 to 4000" --fast --probe-ms 0
check "probe window over the read limit" 2 "--probe-ms needs a number" --fast --probe-ms 4001
check "probe window not a number" 2 "--probe-ms needs a number" --fast --probe-ms 3s
check "version" 0 "veltrask-cli $version" --version
check "port outside 1..9" 3 "Error opening Com port 12" --port 12
check "port 0" 3 "Error opening Com port 0" --port 0
check "missing device" 3 "COM4 did not exist" --port 4 --device /nonexistent/tty
check "quiet still names the failure" 3 "COM4 did not exist" --port 4 --device /nonexistent/tty --quiet
check "a device not there is named, then where the adapters are" 3 "/nonexistent/tty is not there;" --port 4 --device /nonexistent/tty
check "json on failure" 3 '"status": "Error opening Com port 10"' --port 10 --json
check "json when the port does not open" 3 '"status": "COM4 did not exist"' --port 4 --device /nonexistent/tty --json
check "json, quiet" 3 '"logFile": null' --port 4 --device /nonexistent/tty --json --quiet
# A device that is not there is no matter of permission.
if "$cli" --port 4 --device /nonexistent/tty 2>&1 | grep -qF "no permission"; then
  fail "missing device: a permission hint"
fi
check_not "a missing device is not listed" "/nonexistent/tty" --list-ports --port 4 --device /nonexistent/tty

# A usage error is its line and a pointer to the help, as GNU tools write it, never the whole
# usage: for the read-out, a set, --list-ports and each verb.
hint="Try 'veltrask-cli --help' for more information."
while IFS='|' read -r label line verb_hint args; do
  # shellcheck disable=SC2086  # the arguments as words
  "$cli" $args >"$work_usage/out" 2>"$work_usage/err"
  status=$?
  want=$(printf '%s\n%s' "$line" "${verb_hint:-$hint}")
  if [ "$status" -ne 2 ] || [ -s "$work_usage/out" ] || [ "$(cat "$work_usage/err")" != "$want" ]; then
    fail "usage error, $label: status $status, stderr:"
    head -n 4 "$work_usage/err"
  fi
done <<'ROWS'
read-out, a bad device|veltrask-cli: tcp://rack-4: no port after the host||--device tcp://rack-4
read-out, --dir without its folder|veltrask-cli: --dir needs a folder||--dir
read-out, an unknown option|veltrask-cli: unknown argument '--bogus'||--port 2 --bogus
read-out, --probe-ms without --fast|veltrask-cli: --probe-ms goes with --fast||--probe-ms 500
list-ports, an unknown option|veltrask-cli: unknown argument '--bogus'||--list-ports --bogus
set, a port without its number|veltrask-cli: --port needs a number||--port 1 --port
set, a bad device|veltrask-cli: rfc2217://rack-4:0: the port must be 1 to 65535, not 0||--port 1 --port 2 --device rfc2217://rack-4:0
set, a port given twice|veltrask-cli: COM3 is given twice||--port 3 --port 3
compare, an unknown option|veltrask-cli compare: unknown argument '--bogus'|Try 'veltrask-cli compare --help' for more information.|compare --bogus
compare, one file|veltrask-cli compare: two log files needed, OLD and NEW|Try 'veltrask-cli compare --help' for more information.|compare a.txt
report, an unknown option|veltrask-cli report: unknown argument '--bogus'|Try 'veltrask-cli report --help' for more information.|report --bogus
report, --output without its file|veltrask-cli report: --output needs a file name|Try 'veltrask-cli report --help' for more information.|report a.txt --output
history, an unknown option|veltrask-cli history: unknown argument '--bogus'|Try 'veltrask-cli history --help' for more information.|history --bogus
history, two monitors|veltrask-cli history: one SERIAL or LOG at most|Try 'veltrask-cli history --help' for more information.|history 1001 2002
approve, an unknown option|veltrask-cli approve: unknown argument '--bogus'|Try 'veltrask-cli approve --help' for more information.|approve --bogus
approve, no approved folder|veltrask-cli approve: --to names the approved folder; it is needed|Try 'veltrask-cli approve --help' for more information.|approve
set, --set-file without its file|veltrask-cli: --set-file needs a file name||--set-file
ROWS

# --device takes a network serial server's port; what cannot be one is a usage error, named.
check "a network address without its port" 2 "veltrask-cli: tcp://rack-4: no port after the host" --device tcp://rack-4
check "an unknown scheme" 2 'telnet://rack-4:23: unknown scheme "telnet"' --device telnet://rack-4:23
check "a set member's bad address" 2 "rfc2217://rack-4:0: the port must be 1 to 65535, not 0" \
  --port 1 --port 2 --device rfc2217://rack-4:0
# Nothing listens on the discard port here: the port does not open, and no hint about local
# devices or permissions follows.
check "a network port that does not open" 3 "COM2 did not exist" --port 2 --device tcp://127.0.0.1:9
if "$cli" --port 2 --device tcp://127.0.0.1:9 2>&1 | grep -qE "not there|permission"; then
  fail "a network port that does not open: a local device's hint"
fi
check_not "network servers are not listed" "tcp://" --list-ports --port 2 --device tcp://127.0.0.1:9
check "the help says network servers cannot be listed" 0 "Network serial servers" --help

# Every line of the list is a device path, behind its COM name where it has one, or an
# adapter's stable name, indented below its device.
out=$("$cli" --list-ports 2>/dev/null)
status=$?
if [ "$status" -ne 0 ] || grep -vE '^((COM[0-9]+  )?/|    /dev/serial/by-(id|path)/)' <<<"$out" | grep -q .; then
  fail "list format: status $status, output:"
  echo "$out" | head -n 8
fi

if [ -n "$sim" ]; then
  work=$(mktemp -d)
  on_exit_remove "$work"
  start_monitor_sim "$work/sim.out" "$sim" --link "$work/port" 2>/dev/null
  check "a named device that opens is listed with its COM name" 0 "COM3  $work/port" --list-ports --port 3 --device "$work/port"
  check "the list as data" 0 "{\"comName\": \"COM3\", \"device\": \"$work/port\", \"stableName\": null" \
    --list-ports --json --port 3 --device "$work/port"
  # A port another program holds cannot be opened, so it is not listed. The holder says when it
  # has the lock and keeps it until it is told to let go.
  mkfifo "$work/locked" "$work/release"
  # shellcheck disable=SC2016 # $0 is the inner shell's
  flock --exclusive "$work/port" sh -c 'echo locked; read -r _ <"$0"' "$work/release" >"$work/locked" &
  holder=$!
  read -r _ <"$work/locked"
  check_not "a held device is not listed" "$work/port" --list-ports --port 3 --device "$work/port"
  echo >"$work/release"
  wait "$holder"
  check "a device let go is listed again" 0 "COM3  $work/port" --list-ports --port 3 --device "$work/port"

  # A log stored without every value: exit 7, and after the final status one line that tells a
  # row without answer from one without a number. The log is stored all the same.
  start_monitor_sim "$work/gaps.out" "$sim" --set param.5=zz --set stop_after_row=47 --link "$work/gaps" 2>/dev/null
  mkdir "$work/logs"
  "$cli" --fast --device "$work/gaps" --dir "$work/logs" >/dev/null 2>"$work/gaps.err"
  status=$?
  last=$(tail -n 3 "$work/gaps.err")
  want="Done.
Log file Orv L50 123456.txt stored
2 of 49 parameter rows have no value (row 5: no number in the reply; row 48: no answer)"
  if [ "$status" -ne 7 ] || [ "$last" != "$want" ] || [ ! -f "$work/logs/Orv L50 123456.txt" ]; then
    fail "incomplete read-out: status $status (want 7), stderr ends:"
    echo "$last"
  fi
fi
tally "cli arguments test"
