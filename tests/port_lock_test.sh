#!/usr/bin/env bash
# One read-out per port at a time, between veltrask-cli processes on simulated monitors: a second
# read-out of a port in use ends at once with status 3, names the holder and sends nothing; a
# set whose member's port is in use reads the others; a lock left by a killed read-out is taken.
#   tests/port_lock_test.sh VELTRASK_CLI MONITOR_SIM
set -u
cli=$1
sim=$2
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
work=$(mktemp -d /tmp/veltrask-lock.XXXXXX)
if [ -n "${KEEP_WORK:-}" ]; then echo "work folder kept: $work"; else on_exit_remove "$work"; fi

# start_sim NAME: a monitor at $work/NAME.
start_sim() { start_monitor_sim "$work/$1.out" "$sim" --link "$work/$1" --seconds 170 2>/dev/null; }
# wait_open FILE: until a traced read-out has opened its port (it holds the lock from before).
wait_open() { wait_until 10 grep -q " open " "$1" 2>/dev/null || fail "no traced open in $1"; }

# Two console read-outs of one monitor, the second started 1 s into the first.
start_sim one
mkdir -p "$work/first" "$work/second"
"$cli" --fast --trace --port 1 --device "$work/one" --dir "$work/first" >"$work/first.out" 2>"$work/first.err" &
first=$!
on_exit_kill "$first"
wait_open "$work/first.err"
sleep 1
"$cli" --trace --port 2 --device "$work/one" --dir "$work/second" >"$work/second.out" 2>"$work/second.err"
status=$?
[ "$status" -eq 3 ] || fail "second read-out: exit $status (want 3)"
grep -qx "COM2 did not exist" "$work/second.err" || fail "second read-out: not the status of a port that does not open"
grep -qF "veltrask-cli: COM2 ($work/one) is in use by veltrask-cli (pid $first); nothing was sent" "$work/second.err" ||
  fail "second read-out: no line naming the port and its holder"
# Its trace would show every opening and every byte written.
grep -qE " (open|>) " "$work/second.err" && fail "second read-out: it opened the port or sent"
[ -z "$(ls "$work/second")" ] || fail "second read-out: stored $(ls "$work/second")"
wait "$first"
status=$?
[ "$status" -eq 0 ] || fail "first read-out: exit $status (want 0), $(tail -n 1 "$work/first.err")"
[ "$(ls "$work/first" | wc -l)" -eq 1 ] || fail "first read-out: logs $(ls "$work/first")"

# A read-out killed outright: its lock goes with it.
mkdir -p "$work/killed" "$work/after"
"$cli" --trace --port 1 --device "$work/one" --dir "$work/killed" >/dev/null 2>"$work/killed.err" &
killed=$!
wait_open "$work/killed.err"
kill -KILL "$killed"
wait "$killed" 2>/dev/null
"$cli" --fast --port 1 --device "$work/one" --dir "$work/after" >/dev/null 2>"$work/after.err"
status=$?
grep -q "in use" "$work/after.err" && fail "after a killed read-out: the port is still locked"
[ "$status" -eq 0 ] || fail "after a killed read-out: exit $status (want 0), $(tail -n 1 "$work/after.err")"

# A set whose second member is being read out by a single read-out: that member fails, the
# other is read out; a network member whose server is not there fails on its own too.
start_sim two
mkdir -p "$work/single" "$work/set"
"$cli" --fast --trace --port 1 --device "$work/two" --dir "$work/single" >/dev/null 2>"$work/single.err" &
single=$!
on_exit_kill "$single"
wait_open "$work/single.err"
sleep 1
"$cli" --fast --port 1 --device "$work/one" --port 2 --device "$work/two" --port 3 --device tcp://127.0.0.1:9 \
  --dir "$work/set" >"$work/set.out" 2>"$work/set.err"
status=$?
[ "$status" -eq 3 ] || fail "set: exit $status (want 3, its member's port in use)"
grep -qE "^COM1 .*done" "$work/set.out" || fail "set: COM1 not read out: $(cat "$work/set.out")"
grep -qE "^COM2 .*COM2 did not exist" "$work/set.out" || fail "set: COM2 not failed as a port that does not open"
grep -qE "^COM3 .*COM3 did not exist" "$work/set.out" || fail "set: the network member not failed"
grep -qx "COM3  tcp://127.0.0.1:9" "$work/set.out" || fail "set: the summary does not name the network member's address"
logs=("$work/set"/*.txt)
if [ ${#logs[@]} -ne 1 ] || [ ! -e "${logs[0]}" ]; then fail "set: logs $(ls "$work/set")"; fi
wait "$single"
status=$?
[ "$status" -eq 0 ] || fail "single read-out beside the set: exit $status (want 0)"

tally "port lock"
