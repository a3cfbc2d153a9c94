#!/usr/bin/env bash
# veltrask-cli history over a folder that simulated read-outs filled over days (virtual time,
# each log dated with touch): the listing, its JSON, a damaged and a foreign file in history, a
# kept log an editor saved with LF line ends, exit statuses. Then two real read-outs (--fast, on
# simulated monitors) keep the earlier file, or with --no-history do not.
#   tests/cli_history_test.sh VELTRASK_CLI WRITE_SIM_LOGS MONITOR_SIM
set -u
cli=$1
write_logs=$2
sim=$3
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
work=$(mktemp -d)
on_exit_remove "$work"
# A fixed offset from UTC, so that the local times below are the same on every machine.
export TZ=CET-1
expect() {  # label, expected status, expected stdout (exact), expected stderr (exact), arguments...
  local label=$1 want=$2 text=$3 errors=$4
  shift 4
  local status
  "$@" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" -ne "$want" ] || [ "$(cat "$work/out")" != "$text" ] || [ "$(cat "$work/err")" != "$errors" ]; then
    fail "$label: status $status (want $want), output:"
    printf '%s\n--- stderr:\n%s\n--- wanted:\n%s\n--- stderr:\n%s\n' "$(cat "$work/out")" "$(cat "$work/err")" "$text" "$errors"
  fi
}

# A monitor read out on four days (its volume and delay changed on the third), another on two.
logs=$work/logs
mkdir "$logs"
day() {  # date, monitor settings...
  local when=$1
  shift
  "$write_logs" --history "$logs" "$@" | while read -r log; do touch -d "$when" "$log"; done
}
day "2026-11-02 08:12:40Z" "serial=1001" "serial=2002;model=3"
day "2026-11-20 13:03:11Z" "serial=1001"
day "2026-12-01 07:00:00Z" "serial=1001;param.0=90;param.18=14" "serial=2002;model=3;param.3=7"
day "2026-12-15 09:20:31Z" "serial=1001;param.0=90;param.18=14"
kept=$logs/history/"Orv L50 1001"
names=$(cd "$kept" && find . -type f | sort | tr '\n' ' ')
[ "$names" = "./2026-11-02T081240Z.txt ./2026-11-20T130311Z.txt ./2026-12-01T070000Z.txt " ] || fail "kept files: $names"

expect "all monitors" 0 "Orv L50 1001.txt
  2026-11-02 09:12:40 +01:00  first read-out
  2026-11-20 14:03:11 +01:00  no changes
  2026-12-01 08:00:00 +01:00  Volume 100 -> 90
                              Delay 12 -> 14
  2026-12-15 10:20:31 +01:00  no changes  (the present log)

Orv S10 2002.txt
  2026-11-02 09:12:40 +01:00  first read-out
  2026-12-01 08:00:00 +01:00  Preset 1 -> 7  (the present log)" "" "$cli" history --dir "$logs"

# The second day's log saved again with LF line ends reads as it was; the third day's cut short
# is named and passed over, so the fourth compares with the second; a file someone put there
# under a name no save gives is named too.
tr -d '\r' <"$kept/2026-11-20T130311Z.txt" >"$work/lf" && cp "$work/lf" "$kept/2026-11-20T130311Z.txt"
head -c 100 "$kept/2026-12-01T070000Z.txt" >"$work/cut" && cp "$work/cut" "$kept/2026-12-01T070000Z.txt"
echo "notes" >"$kept/notes.txt"
expect "one monitor by serial, damaged history" 0 "Orv L50 1001.txt
  2026-11-02 09:12:40 +01:00  first read-out
  2026-11-20 14:03:11 +01:00  no changes
  2026-12-15 10:20:31 +01:00  Volume 100 -> 90
                              Delay 12 -> 14  (the present log)" \
  "veltrask-cli history: $kept/notes.txt: not a read-out of the history (a name a save does not give)
veltrask-cli history: $kept/2026-12-01T070000Z.txt: line 5, \"Serial No.:\" line expected, found \"Serial No.\"" \
  "$cli" history --dir "$logs" 1001

expect "one monitor by its log file, as JSON" 0 '{
  "monitors": [
    {
      "logFile": "Orv S10 2002.txt",
      "readouts": [
        {"file":"'"$logs"'/history/Orv S10 2002/2026-11-02T081240Z.txt","storedUtc":"2026-11-02T08:12:40Z","storedLocal":"2026-11-02 09:12:40 +01:00","present":false,"changes":null},
        {"file":"'"$logs"'/Orv S10 2002.txt","storedUtc":"2026-12-01T07:00:00Z","storedLocal":"2026-12-01 08:00:00 +01:00","present":true,"changes":[{"label":" 3 Preset:","old":"1","new":"7"}]}
      ]
    }
  ]
}' "" "$cli" history --json "$logs/Orv S10 2002.txt"

usage_line="Usage: veltrask-cli history [--dir DIR] [--json] [SERIAL | LOG]"
for args in "--dir" "--bogus" "1001 2002" "--dir $work/absent" "--dir $logs 3003"; do
  # shellcheck disable=SC2086  # the arguments as words
  "$cli" history $args >"$work/out" 2>"$work/err"
  status=$?
  if [ $status -ne 2 ] || [ -s "$work/out" ] || [ ! -s "$work/err" ]; then
    fail "history $args: status $status, $(cat "$work/err")"
  fi
done
"$cli" history --help | head -n 1 | grep -qxF "$usage_line" || fail "history --help"

# Real read-outs: the earlier file (no log) is kept under its own time; --no-history replaces it.
for run in kept replaced; do
  mkdir -p "$work/$run"
  printf 'notes of the earlier visit\r\n' >"$work/$run/Orv L50 123456.txt"
  touch -d "2026-12-14 23:59:59Z" "$work/$run/Orv L50 123456.txt"
  "$sim" --link "$work/$run/port" --seconds 60 >/dev/null 2>&1 &
  on_exit_kill $!
done
for run in kept replaced; do wait_until 5 test -L "$work/$run/port"; done
"$cli" --fast --quiet --port 1 --device "$work/kept/port" --dir "$work/kept" >/dev/null 2>"$work/kept.err" &
first=$!
"$cli" --fast --quiet --port 1 --device "$work/replaced/port" --dir "$work/replaced" --no-history >/dev/null 2>&1 ||
  fail "read-out with --no-history"
wait $first || fail "read-out keeping history"
for run in kept replaced; do
  head -n 1 "$work/$run/Orv L50 123456.txt" | grep -qx $'Orv Monitor Configuration:\r' || fail "$run: no new log"
done
[ "$(cd "$work/kept" && find . -path ./port -prune -o -type f -print | sort)" = "./Orv L50 123456.txt
./history/Orv L50 123456/2026-12-14T235959Z.txt" ] || fail "kept: $(cd "$work/kept" && find . | tr '\n' ' ')"
[ "$(cat "$work/kept/history/Orv L50 123456/2026-12-14T235959Z.txt")" = $'notes of the earlier visit\r' ] ||
  fail "kept: the earlier file changed"
[ ! -e "$work/replaced/history" ] || fail "--no-history kept history"
grep -q "^The earlier file is not a log and is kept in history: " "$work/kept.err" || fail "kept: $(cat "$work/kept.err")"

tally "history test"
