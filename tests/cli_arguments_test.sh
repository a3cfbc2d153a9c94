#!/usr/bin/env bash
# veltrask-cli's answers to its arguments: exit status and the text on stderr or stdout.
set -u
cli=$1
failures=0
check() {  # label, expected status, expected text (grep -F), arguments...
  local label=$1 want=$2 text=$3
  shift 3
  local out status
  out=$("$cli" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $label: status $status (want $want), output:"
    echo "$out" | head -n 8
    failures=$((failures + 1))
  fi
}
check "unknown argument" 2 "unknown argument '--bogus'" --bogus
check "port without number" 2 "--port needs a number" --port
check "port not a number" 2 "--port needs a number" --port x3
check "help" 0 "Usage: veltrask-cli" --help
check "version" 0 "veltrask-cli 1.0.0.1" --version
check "port outside 1..9" 3 "Error opening Com port 12" --port 12
check "port 0" 3 "Error opening Com port 0" --port 0
check "missing device" 3 "COM4 did not exist" --port 4 --device /nonexistent/tty
check "quiet still names the failure" 3 "COM4 did not exist" --port 4 --device /nonexistent/tty --quiet
check "json on failure" 3 '"status": "Error opening Com port 10"' --port 10 --json
exit $((failures > 0))
