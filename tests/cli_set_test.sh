#!/usr/bin/env bash
# Set read-outs of veltrask-cli against simulated monitors on pseudo-terminals: summary,
# findings, logs and exit status, one monitor's fault kept its own, equal log names, a stop by
# signal, usage errors. A set read-out takes as long as one read-out (about 41 s), so the rows
# run at the same time, each in a folder of its own.
#   tests/cli_set_test.sh VELTRASK_CLI MONITOR_SIM SCENARIO_DIR
set -u
cli=$1
sim=$2
scenarios=$3
data=$(dirname "$0")/data
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
work=$(mktemp -d)
end_rows() {
  local pid
  # The rows run in subshells; each simulator's process id is in this file.
  [ -f "$work/sims" ] && while read -r pid; do kill "$pid" 2>/dev/null; done <"$work/sims"
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap 'end_rows; cleanup' EXIT

# start_sim PATH [monitor-sim arguments...]: a monitor reached through the link PATH, once the
# link is there. The rows run in subshells, whose exit does not stop their simulators: each
# simulator's process id goes into $work/sims for end_rows.
start_sim() {
  local link=$1
  shift
  start_monitor_sim "$link.out" "$sim" --link "$link" --seconds 120 "$@" 2>/dev/null
  echo "$sim_pid" >>"$work/sims"
}

# Each row prints its failures, "FAIL  ROW: TEXT", into $work/ROW.result; none means it passed.
expect_status() {  # row, status, wanted
  [ "$2" -eq "$3" ] || fail "$1: exit status $2 (want $3)"
}
expect_line() {  # row, file, extended regular expression a whole line must match
  grep -qE -- "^$3\$" "$2" || fail "$1: no line /$3/ in $(basename "$2")"
}
# The summary fits 80 columns: a text that may be wrapped at a word is found with its lines
# joined and its blanks squeezed.
expect_text() {  # row, file, extended regular expression
  tr '\n' ' ' <"$2" | tr -s ' ' | grep -qE -- "$3" || fail "$1: no text /$3/ in $(basename "$2")"
}
expect_width() {  # row, file
  local long
  long=$(awk 'length > 80' "$2")
  [ -z "$long" ] || fail "$1: lines wider than 80 columns in $(basename "$2"): $long"
}

# Three healthy monitors; COM2 has another volume and claims COM1's position. COM1's earlier log
# had another volume; where COM3's log goes lies a file that is no log.
row_differences() {
  local r=differences d=$work/differences
  mkdir -p "$d/logs"
  cp "$data/set-earlier-log.txt" "$d/logs/Orv L50 101.txt"
  echo "xyz" >"$d/logs/Orv L50 103.txt"
  start_sim "$d/p1" --set serial=101 --set position=1
  start_sim "$d/p2" --set serial=102 --set position=1 --set param.0=90
  start_sim "$d/p3" --set serial=103 --set position=2
  "$cli" --port 1 --device "$d/p1" --port 2 --device "$d/p2" --port 3 --device "$d/p3" --dir "$d/logs" \
    --report "$d/set.html" >"$d/out" 2>"$d/err"
  expect_status $r $? 1
  expect_width $r "$d/out"
  expect_line $r "$d/out" "Port +Position +Model +Serial +FPGA BOOT APPL TEST +Read-out"
  expect_line $r "$d/out" "COM1 +L Front +Orv L50 +101 +1\.0 +1\.2 +1\.5 +3\.0 +done"
  expect_line $r "$d/out" " +Log file Orv L50 101\.txt, 1 change since the last read-out"
  expect_line $r "$d/out" "COM2 +L Front +Orv L50 +102 .* done"
  expect_line $r "$d/out" " +Log file Orv L50 102\.txt, new"
  expect_line $r "$d/out" "COM3 +R Front +Orv L50 +103 .* done"
  expect_line $r "$d/out" " +Log file Orv L50 103\.txt, replacing a file that is not a log"
  expect_line $r "$d/out" "Volume: L Front/COM1 100, L Front/COM2 90, R Front/COM3 100"
  expect_text $r "$d/out" "Position L Front claimed by 2 monitors: L Front/COM1 serial 101, L Front/COM2 serial 102 "
  expect_line $r "$d/out" " 0 Volume: +95 -> 100"
  expect_line $r "$d/err" "COM2: Please wait\. Setting monitor in Test mode"
  [ "$(ls "$d/logs")" = "$(printf 'Orv L50 101.txt\nOrv L50 102.txt\nOrv L50 103.txt\nhistory')" ] ||
    fail "$r: logs: $(ls "$d/logs" | tr '\n' ',')"
  # The files the logs replaced are kept, as a single read-out keeps them.
  cmp -s "$data/set-earlier-log.txt" "$d/logs/history/Orv L50 101/"*.txt || fail "$r: COM1's earlier log not kept"
  [ "$(ls "$d/logs/history")" = "$(printf 'Orv L50 101\nOrv L50 103')" ] ||
    fail "$r: history: $(ls "$d/logs/history" | tr '\n' ',')"
  grep -q "^ 0 Volume: *90" "$d/logs/Orv L50 102.txt" || fail "$r: COM2's log lacks its volume"
  for label in "L Front/COM1" "L Front/COM2" "R Front/COM3"; do
    grep -qF "$label" "$d/set.html" || fail "$r: the report does not name $label"
  done
}

# The first monitor hangs up during the parameters; the other two finish with their logs.
row_hangup() {
  local r=hangup d=$work/hangup
  mkdir -p "$d/logs"
  start_sim "$d/p1" --scenario "$scenarios/hangup.conf" --set serial=201
  start_sim "$d/p2" --set serial=202 --set position=2
  start_sim "$d/p3" --set serial=203 --set position=3
  local t0=$SECONDS
  "$cli" --port 5 --device "$d/p1" --port 6 --device "$d/p2" --port 7 --device "$d/p3" --dir "$d/logs" \
    >"$d/out" 2>"$d/err"
  # COM5's read-out fails at the switch back to Application mode: the port is gone.
  expect_status $r $? 4
  [ $((SECONDS - t0)) -le 60 ] || fail "$r: the set took $((SECONDS - t0)) s"
  expect_line $r "$d/out" "COM6 .* done"
  expect_line $r "$d/out" " +Log file Orv L50 202\.txt, new"
  expect_line $r "$d/out" "COM7 .* done"
  expect_line $r "$d/out" " +Log file Orv L50 203\.txt, new"
  grep -E "^COM5 " "$d/out" | grep -qvE " done$" || fail "$r: COM5 shows as done"
  # COM5 went through all rows with "?" after the hang-up: a failed read-out's rows are no
  # evidence of a difference.
  expect_line $r "$d/out" "no differences"
  [ "$(ls "$d/logs")" = "$(printf 'Orv L50 202.txt\nOrv L50 203.txt')" ] ||
    fail "$r: logs: $(ls "$d/logs" | tr '\n' ',')"
}

# Two monitors that give no identity: both logs are "Unidentified 0.txt"; the second one's
# gets its port behind the name (a local parameter tells them apart). As JSON. Neither is done:
# each is incomplete, a finding names it, and the set exits 7.
row_unidentified() {
  local r=unidentified d=$work/unidentified
  mkdir -p "$d/logs"
  start_sim "$d/p1" --scenario "$scenarios/no-identity.conf"
  start_sim "$d/p2" --scenario "$scenarios/no-identity.conf" --set param.20=5
  "$cli" --port 2 --device "$d/p2" --port 1 --device "$d/p1" --dir "$d/logs" --json >"$d/out" 2>"$d/err"
  expect_status $r $? 7
  [ "$(ls "$d/logs")" = "$(printf 'Unidentified 0 (COM1).txt\nUnidentified 0.txt')" ] ||
    fail "$r: logs: $(ls "$d/logs" | tr '\n' ',')"
  grep -q "^20 [^:]*: *5.$" "$d/logs/Unidentified 0.txt" || fail "$r: the port given first lost its log name"
  expect_line $r "$d/out" '      "port": "COM2",'
  expect_line $r "$d/out" '      "logFile": "Unidentified 0 \(COM1\)\.txt",'
  expect_line $r "$d/out" '      "ended": "incomplete \(identity not read\)",'
  expect_line $r "$d/out" '      "kind": "incomplete",'
}

# SIGTERM 300 ms into the 4-second probe of a silent monitor, while a healthy one reads: the set
# ends within a second, both devices can be locked again at once, no log is left half-written
# and an earlier log of the healthy monitor stays as it was.
row_signal() {
  local r=signal d=$work/signal
  mkdir -p "$d/logs"
  start_sim "$d/p1" --scenario "$scenarios/silent.conf"
  start_sim "$d/p2" --set serial=301
  printf 'an earlier log\r\n' >"$d/logs/Orv L50 301.txt"
  "$cli" --port 1 --device "$d/p1" --port 2 --device "$d/p2" --dir "$d/logs" >"$d/out" 2>"$d/err" &
  local pid=$!
  wait_until 15 grep -q "^COM1: Please wait. Setting monitor in Test mode" "$d/err"
  # The probe starts after the 2000 ms pause behind that text.
  sleep 2.3
  local t0 status
  t0=$(date +%s%N)
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  local ms=$((($(date +%s%N) - t0) / 1000000))
  expect_status $r $status 143
  [ "$ms" -le 1000 ] || fail "$r: the set took $ms ms to stop"
  flock --nonblock --exclusive "$d/p1" true || fail "$r: COM1's device is still held"
  flock --nonblock --exclusive "$d/p2" true || fail "$r: COM2's device is still held"
  [ "$(ls -A "$d/logs")" = "Orv L50 301.txt" ] || fail "$r: log folder: $(ls -A "$d/logs" | tr '\n' ',')"
  [ "$(cat "$d/logs/Orv L50 301.txt")" = $'an earlier log\r' ] || fail "$r: the earlier log changed"
  expect_text $r "$d/out" "COM1 ([^ ]+ ){1,9}stopped, may be left in Test mode: a new read-out brings it back"
}

# Ctrl-C (SIGINT) just after the monitors switched to Boot mode: exit status 130.
row_interrupt() {
  local r=interrupt d=$work/interrupt
  mkdir -p "$d/logs"
  start_sim "$d/p1" --scenario "$scenarios/silent.conf"
  start_sim "$d/p2" --scenario "$scenarios/silent.conf"
  "$cli" --port 1 --device "$d/p1" --port 2 --device "$d/p2" --dir "$d/logs" >"$d/out" 2>"$d/err" &
  local pid=$!
  wait_until 15 grep -q "^COM2: Please wait. Setting monitor in Boot mode" "$d/err"
  sleep 0.3
  kill -INT "$pid"
  wait "$pid"
  expect_status $r $? 130
  expect_text $r "$d/out" "COM2 ([^ ]+ ){1,9}stopped, may be left in Boot mode: a new read-out brings it back"
  [ -z "$(ls -A "$d/logs")" ] || fail "$r: log folder: $(ls -A "$d/logs" | tr '\n' ',')"
}

# --all from discovery to summary. The port list looks at the system's /dev, where a test cannot
# put a device without a user's run seeing it too; so this row runs in a private mount namespace
# whose /dev holds only a few device files bound to simulators' pseudo-terminals (named as a
# built-in port and as USB adapters) and whose /sys is empty (no real adapter's details leak in).
# Nothing in the product knows of it. Where no mount namespace can be had (a chroot, an
# unprivileged container) the row is skipped, saying so.
row_all() {
  local r=all d=$work/all ns=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --mount --propagation private)
  if ! "${ns[@]}" true 2>/dev/null; then
    echo "no mount namespace here ($("${ns[@]}" true 2>&1 | head -n 1))" >"$work/$r.skip"
    return
  fi
  mkdir -p "$d/logs" "$d/dev/pts" "$d/sys"
  start_sim "$d/p1" --set serial=401 --set position=1
  start_sim "$d/p2" --scenario "$scenarios/silent.conf"
  start_sim "$d/p3" --set serial=403 --set position=2
  start_sim "$d/p4" --set serial=403 --set position=3
  # Each name of the fake /dev is a file with the simulator's pseudo-terminal bound onto it.
  local binds="" name link
  for name in null zero urandom random tty ttyS0:p1 ttyUSB0:p2 ttyUSB1:p3 ttyACM0:p4; do
    link=/dev/${name%%:*}
    [[ $name == *:* ]] && link=$(readlink "$d/${name#*:}")
    : >"$d/dev/${name%%:*}"
    binds+="mount --bind $link $d/dev/${name%%:*} && "
  done
  "${ns[@]}" bash -c "$binds mount --bind /dev/pts $d/dev/pts && mount --rbind $d/dev /dev &&
    mount -t tmpfs -o size=16k none /sys && exec \"\$0\" \"\$@\"" "$cli" --all --dir "$d/logs" >"$d/out" 2>"$d/err"
  expect_status $r $? 0
  expect_line $r "$d/out" "COM1 +L Front +Orv L50 +401 .* done"
  expect_line $r "$d/out" " +Log file Orv L50 401\.txt, new"
  expect_line $r "$d/out" "/dev/ttyUSB0 .*no monitor"
  expect_line $r "$d/out" "/dev/ttyUSB1 +R Front +Orv L50 +403 .* done"
  expect_line $r "$d/out" " +Log file Orv L50 403 \(_dev_ttyUSB1\)\.txt, new"
  expect_line $r "$d/out" "/dev/ttyACM0 +Center +Orv L50 +403 .* done"
  expect_line $r "$d/out" " +Log file Orv L50 403\.txt, new"
  expect_line $r "$d/out" "no differences"
  [ "$(grep -cE '^(COM|/dev/)' "$d/out")" -eq 4 ] || fail "$r: not 4 ports in the summary"
  [ "$(ls "$d/logs")" = "$(printf 'Orv L50 401.txt\nOrv L50 403 (_dev_ttyUSB1).txt\nOrv L50 403.txt')" ] ||
    fail "$r: logs: $(ls "$d/logs" | tr '\n' ',')"
}

# The set itself killed (SIGKILL, as a crash would end it): its read-outs end with it and free
# their ports; the next set in that folder removes the hidden folder the killed one left and
# touches no log.
row_killed() {
  local r=killed d=$work/killed pid child children=() hidden
  mkdir -p "$d/logs"
  printf 'an earlier log\r\n' >"$d/logs/Orv L50 501.txt"
  start_sim "$d/p1" --scenario "$scenarios/silent.conf"
  start_sim "$d/p2" --scenario "$scenarios/silent.conf"
  start_sim "$d/p3" --set serial=502 --set position=1
  start_sim "$d/p4" --set serial=503 --set position=2
  "$cli" --port 1 --device "$d/p1" --port 2 --device "$d/p2" --dir "$d/logs" >"$d/out" 2>"$d/err" &
  pid=$!
  both_in_boot_mode() { [ "$(grep -c "Setting monitor in Boot mode" "$d/err")" -eq 2 ]; }
  wait_until 15 both_in_boot_mode
  # The read-outs: the processes whose parent is the set (one pgrep: a loop over /proc outlasts
  # the silent read-outs on a busy machine).
  mapfile -t children < <(pgrep -P "$pid")
  [ ${#children[@]} -eq 2 ] || fail "$r: ${#children[@]} read-outs found, not 2"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null
  for child in "${children[@]}"; do
    wait_until 2 process_ended "$child" || fail "$r: read-out $child still runs 2 s after its set was killed"
  done
  flock --nonblock --exclusive "$d/p1" true || fail "$r: COM1's device is still held"
  flock --nonblock --exclusive "$d/p2" true || fail "$r: COM2's device is still held"
  hidden=$(cd "$d/logs" && ls -d .veltrask-set-*)
  [ -n "$hidden" ] || fail "$r: the killed set left no hidden folder to remove"

  "$cli" --fast --port 1 --device "$d/p3" --port 2 --device "$d/p4" --dir "$d/logs" >"$d/out2" 2>"$d/err2"
  expect_status $r $? 0
  expect_line $r "$d/err2" "veltrask-cli: removed $hidden from $d/logs, left by a set that was killed"
  [ "$(ls -A "$d/logs")" = "$(printf 'Orv L50 501.txt\nOrv L50 502.txt\nOrv L50 503.txt')" ] ||
    fail "$r: log folder: $(ls -A "$d/logs" | tr '\n' ',')"
  [ "$(cat "$d/logs/Orv L50 501.txt")" = $'an earlier log\r' ] || fail "$r: the earlier log changed"
}

# Two healthy monitors and a silent one, --fast: each healthy monitor's log is in the folder, whole,
# as soon as its read-out ends, while the silent one still waits out its switch to Test mode; and
# the line that says "stored" comes only once the log is there.
row_watched() {
  local r=watched d=$work/watched pid log name line
  mkdir -p "$d/logs" "$d/seen"
  start_sim "$d/p1" --set serial=601
  start_sim "$d/p2" --set serial=602 --set position=2
  start_sim "$d/p3" --scenario "$scenarios/silent.conf"
  "$cli" --fast --port 1 --device "$d/p1" --port 2 --device "$d/p2" --port 3 --device "$d/p3" --dir "$d/logs" \
    >"$d/out" 2>"$d/err" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    # A line that says a log is stored names a file that is there.
    while read -r line; do
      name=${line#*Log file }
      name=${name% stored}
      [ -f "$d/logs/$name" ] || [ -f "$d/seen/$name" ] || fail "$r: \"$line\" before the log was there"
    done < <(grep -E "^COM[0-9]: Done\. Log file .* stored$" "$d/err")
    for log in "$d/logs"/*.txt; do
      [ -f "$log" ] || continue
      name=$(basename "$log")
      [ -f "$d/seen/$name" ] && continue
      cp "$log" "$d/seen/$name"
      # The set is still running: the silent monitor has not failed its switch to Test mode yet.
      kill -0 "$pid" 2>/dev/null && ! grep -q "^COM3: .*Couldn't set monitor in Test mode" "$d/err" &&
        touch "$d/seen/$name.early"
    done
    sleep 0.05
  done
  wait "$pid"
  expect_status $r $? 5
  for name in "Orv L50 601.txt" "Orv L50 602.txt"; do
    [ -f "$d/seen/$name.early" ] || fail "$r: $name was not in the folder before the set ended"
    cmp -s "$d/seen/$name" "$d/logs/$name" || fail "$r: $name as it appeared is not the log stored"
  done
  [ "$(ls "$d/logs")" = "$(printf 'Orv L50 601.txt\nOrv L50 602.txt')" ] || fail "$r: logs: $(ls "$d/logs" | tr '\n' ',')"
  expect_line $r "$d/err" "COM1: Done\. Log file Orv L50 601\.txt stored"
}

# A set killed hard between a read-out's end and the placing of its log (held with SIGSTOP the
# moment the read-out stores its log into the set's hidden folder, then killed): the next set in
# that folder puts the log in place, keeps the log it replaces in history, and says so.
row_recovered() {
  local r=recovered d=$work/recovered pid attempt stale=""
  mkdir -p "$d/logs" "$d/single"
  printf 'an earlier log\r\n' >"$d/logs/Orv L50 701.txt"
  touch -d '1 hour ago' "$d/logs/Orv L50 701.txt"
  for attempt in 1 2 3; do
    start_sim "$d/s$attempt" --scenario "$scenarios/silent.conf"
    start_sim "$d/h$attempt" --set serial=701
    "$cli" --fast --port 1 --device "$d/s$attempt" --port 2 --device "$d/h$attempt" --dir "$d/logs" \
      >"$d/out" 2>"$d/err" &
    pid=$!
    WAIT_STEP=0.02 wait_until 20 grep -q "^COM2: Please wait\. Storing Configuration in log file" "$d/err"
    kill -STOP "$pid"
    # The read-out stores its log, then waits a second before it ends.
    log_in_hidden_folder() { stale=$(ls "$d/logs"/.veltrask-set-*/2/"Orv L50 701.txt" 2>/dev/null) && [ -n "$stale" ]; }
    wait_until 5 log_in_hidden_folder
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    [ -n "$stale" ] && break
    # A busy machine let the set place the log before it was held: that run proves nothing.
    echo "attempt $attempt: the log was placed before the set was held" >>"$d/attempts"
    rm -rf "$d/logs"/.veltrask-set-*
    printf 'an earlier log\r\n' >"$d/logs/Orv L50 701.txt"
    touch -d '1 hour ago' "$d/logs/Orv L50 701.txt"
    rm -rf "$d/logs/history"
  done
  if [ -z "$stale" ]; then
    fail "$r: no killed set left a finished log in 3 attempts: $(tr '\n' ' ' <"$d/attempts")"
    return
  fi
  [ "$(cat "$d/logs/Orv L50 701.txt")" = $'an earlier log\r' ] || fail "$r: the earlier log changed before the recovery"
  cp "$stale" "$d/stale.txt"
  local hidden
  hidden=$(basename "$(dirname "$(dirname "$stale")")")

  start_sim "$d/p3" --set serial=702
  start_sim "$d/p4" --set serial=703 --set position=2
  start_sim "$d/p5" --set serial=701
  "$cli" --fast --port 1 --device "$d/p5" --dir "$d/single" >/dev/null 2>&1 &
  pid=$!
  "$cli" --fast --quiet --port 1 --device "$d/p3" --port 2 --device "$d/p4" --dir "$d/logs" >"$d/out2" 2>"$d/err2"
  expect_status $r $? 0
  wait "$pid"
  expect_line $r "$d/err2" "veltrask-cli: recovered Orv L50 701\.txt from $hidden, left by a set that was killed"
  [ "$(ls -A "$d/logs")" = "$(printf 'Orv L50 701.txt\nOrv L50 702.txt\nOrv L50 703.txt\nhistory')" ] ||
    fail "$r: log folder: $(ls -A "$d/logs" | tr '\n' ',')"
  cmp -s "$d/stale.txt" "$d/logs/Orv L50 701.txt" || fail "$r: the recovered log is not the one the killed set read"
  cmp -s "$d/single/Orv L50 701.txt" "$d/logs/Orv L50 701.txt" || fail "$r: the recovered log is not whole"
  [ "$(cat "$d/logs/history/Orv L50 701/"*.txt)" = $'an earlier log\r' ] || fail "$r: the earlier log was not kept"
}

row_usage() {
  local r=usage d=$work/usage
  mkdir -p "$d"
  usage() {  # label, text, arguments...
    local label=$1 text=$2 out status
    shift 2
    out=$("$cli" "$@" 2>&1)
    status=$?
    [ "$status" -eq 2 ] && grep -qF -- "$text" <<<"$out" || fail "$r: $label: status $status, $(head -n 1 <<<"$out")"
  }
  usage "same port twice" "COM3 is given twice" --port 3 --device "$d/a" --port 3 --device "$d/b"
  usage "same device twice" "the device $d/a is given twice" --port 3 --device "$d/a" --port 4 --device "$d/a"
  usage "same default device twice" "is given twice" --port 3 --port 4 --device /dev/ttyS2
  usage "--all with --port" "--all reads out every usable port" --all --port 3
  usage "--device before the first of several ports" "each --device follows the --port" --device "$d/a" \
    --port 3 --port 4
  usage "two devices for one port" "--device is given twice for COM3" --port 3 --device "$d/a" --device "$d/b" \
    --port 4
  usage "a read-out option the read-out does not know" "unknown argument '--bogus'" --port 3 --port 4 --bogus
}

rows=(differences hangup unidentified signal interrupt killed usage all watched recovered)
for row in "${rows[@]}"; do "row_$row" >"$work/$row.result" & done
wait
for row in "${rows[@]}"; do
  cat "$work/$row.result"
  if grep -q '^FAIL' "$work/$row.result"; then
    failures=$((failures + 1))
  elif [ -s "$work/$row.skip" ]; then
    echo "SKIP  $row: $(cat "$work/$row.skip")"
  else
    pass "$row"
  fi
done
tally "cli set test" "$((${#rows[@]} - failures)) of ${#rows[@]} rows passed"
