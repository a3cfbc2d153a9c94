#!/usr/bin/env bash
# veltrask-cli compare and report on log files of simulated monitors: exit statuses, output and
# the messages that name a file that is not a log.
#   tests/cli_logs_test.sh VELTRASK_CLI WRITE_SIM_LOGS
set -u
cli=$1
write_logs=$2
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
work=$(mktemp -d)
on_exit_remove "$work"
expect() {  # label, expected status, expected output (exact), arguments...
  local label=$1 want=$2 text=$3
  shift 3
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne "$want" ] || [ "$out" != "$text" ]; then
    fail "$label: status $status (want $want), output:"
    printf '%s\n--- wanted:\n%s\n' "$out" "$text"
  fi
}

mkdir "$work/before" "$work/after" "$work/other"
"$write_logs" "$work/before" "serial=5001" >/dev/null || fail "write-sim-logs"
"$write_logs" "$work/after" "serial=5001;param.0=90;param.43=b04;versions=0:1.0,1:1.2,2:3.0,3:1.6" >/dev/null
"$write_logs" "$work/other" "serial=5002;position=2" >/dev/null
old="$work/before/Orv L50 5001.txt"
new="$work/after/Orv L50 5001.txt"
other="$work/other/Orv L50 5002.txt"

expect "compare: equal" 0 "No differences" "$cli" compare "$old" "$old"
expect "compare: one monitor's history" 1 "APPL Ver.:           1.5 -> 1.6
 0 Volume:           100 -> 90
43 Calib. Wf Elec 1: 11 3 -> 11 4
3 differences" "$cli" compare "$old" "$new"
expect "compare: two monitors" 1 "Logs of two different monitors: Orv L50 5001 ($old) and Orv L50 5002 ($other)
Name:                L Front -> R Front
Serial No.:          5001 -> 5002
2 differences" "$cli" compare "$old" "$other"
# A row that has no value ("?") on one side is listed apart and is no difference.
mkdir "$work/stopped"
"$write_logs" "$work/stopped" "serial=5001;stop_after_row=46;param.0=90" >/dev/null || fail "write-sim-logs: stopped"
expect "compare: rows without a value" 1 " 0 Volume:           100 -> 90
1 difference
Not compared, no value on one side:
47 Calib. Tw Driver: 3  5 -> no value
48 Calib. Wf Driver: 2  240 -> no value" "$cli" compare "$old" "$work/stopped/Orv L50 5001.txt"
printf 'Orv Monitor Configuration:\r\n\r\nType:                Orv L50\r\n' >"$work/cut.txt"
expect "compare: a cut-off log" 2 "veltrask-cli compare: $work/cut.txt: line 4, the log ends before the \"Name:\" line" \
  "$cli" compare "$old" "$work/cut.txt"
expect "compare: a missing file" 2 \
  "veltrask-cli compare: $work/none.txt: cannot be read (No such file or directory)" "$cli" compare "$work/none.txt" "$old"
out=$("$cli" compare "$old" 2>&1)
if [ $? -ne 2 ] || ! grep -qF "two log files needed" <<<"$out"; then fail "compare: one file: $out"; fi

# report: the default name in the current folder, --output, a file that is not a log.
(cd "$work" && "$cli" report "$old" "$other" >out.txt 2>&1) || fail "report: status $?"
grep -qx "Report of 2 monitors written to veltrask-report.html" "$work/out.txt" || fail "report: $(cat "$work/out.txt")"
grep -qF "<li>Position L Front" "$work/veltrask-report.html" && fail "report: no shared position here"
grep -qF "Orv L50 5002.txt" "$work/veltrask-report.html" || fail "report: source file not listed"
expect "report of one monitor" 0 "Report of 1 monitor written to $work/one.html" \
  "$cli" report --output "$work/one.html" "$new"
expect "report: not a log" 2 "veltrask-cli report: $work/cut.txt: line 4, the log ends before the \"Name:\" line" \
  "$cli" report --output "$work/bad.html" "$old" "$work/cut.txt"
[ -e "$work/bad.html" ] && fail "report: a page written despite a file that is not a log"
expect "report: output not writable" 6 "veltrask-cli report: $work/none/x.html could not be written" \
  "$cli" report --output "$work/none/x.html" "$old"
out=$("$cli" report 2>&1)
if [ $? -ne 2 ] || ! grep -qF "no log file given" <<<"$out"; then fail "report: no log: $out"; fi
tally "cli logs test"
