#!/usr/bin/env bash
# An installation looked after with veltrask-cli: a set file of simulated monitors (one behind
# ser2net) read out with one command, labels in the summary, JSON and report; approve, then the
# same monitors read out against the approval (no differences, exit 0), one with another volume
# (exactly that row, both values, console, JSON and report, exit 1) and one swapped for another
# serial (not approved, and the approved one not read). Bad set files and a bad approved folder
# end with status 2 before any port or server sees a byte. Rows run at once, --fast.
#   tests/cli_installation_test.sh VELTRASK_CLI MONITOR_SIM
# Exits 77 (skipped) when ser2net is not installed: the set behind a server is the point.
set -u
cli=$1
sim=$2
command -v ser2net >/dev/null || { echo "ser2net is not installed: skipped"; exit 77; }
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
work=$(mktemp -d)
end_rows() {
  local pid
  [ -f "$work/pids" ] && while read -r pid; do kill "$pid" 2>/dev/null; done <"$work/pids"
  if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap end_rows EXIT

# start_sim PATH [--set KEY=VALUE]...: a monitor on the link PATH, its traffic in PATH.err.
start_sim() {
  local link=$1
  shift
  "$sim" --link "$link" --seconds 240 --verbose "$@" >/dev/null 2>"$link.err" &
  echo $! >>"$work/pids"
}
wait_links() {
  local link
  for link in "$@"; do wait_until 5 test -L "$link"; done
}
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# serve PTY_LINK: a ser2net RFC 2217 port in front of the pseudo-terminal; prints its TCP port.
serve() {
  local tty port config
  tty=$(readlink -f "$1")
  port=$(free_port)
  config=$1.yaml
  printf 'connection: &c%s\n    accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n    connector: serialdev,%s,19200n81,local\n' \
    "$port" "$port" "$tty" >"$config"
  ser2net -n -d -c "$config" >"$1.ser2net" 2>&1 &
  echo $! >>"$work/pids"
  wait_until 5 python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1]))).close()" \
    "$port" 2>/dev/null
  echo "$port"
}

expect_status() {  # row, status, wanted
  [ "$2" -eq "$3" ] || fail "$1: exit status $2 (want $3)"
}
expect_line() {  # row, file, extended regular expression a whole line must match
  grep -qE -- "^$3\$" "$2" || fail "$1: no line /$3/ in $(basename "$2")"
}
expect_no_line() {
  ! grep -qE -- "^$3\$" "$2" || fail "$1: a line /$3/ in $(basename "$2")"
}
expect_json() {  # row, file, python expression over the document d that must hold
  python3 -c "import json,sys; d = json.load(open(sys.argv[1])); sys.exit(0 if ($3) else 1)" "$2" ||
    fail "$1: JSON: not ($3)"
}

# Three monitors, the third behind ser2net; then approved, read again, one volume changed.
row_audit() {
  local r=audit d=$work/audit port
  mkdir -p "$d"
  start_sim "$d/p1" --set serial=4101 --set position=1
  start_sim "$d/p2" --set serial=4102 --set position=2
  start_sim "$d/p3" --set serial=4103 --set position=3
  start_sim "$d/p2b" --set serial=4102 --set position=2 --set param.0=90
  wait_links "$d/p1" "$d/p2" "$d/p3" "$d/p2b"
  port=$(serve "$d/p3")
  cat >"$d/studio.set" <<SET
# Studio A, rack 4
log-folder logs
approved approved

COM1  $d/p1  Studio A left
COM2  $d/p2  Studio A right
COM3  rfc2217://127.0.0.1:$port  Studio A sub é
SET
  sed "s|$d/p2 |$d/p2b |" "$d/studio.set" >"$d/changed.set"

  # The first read-out: nothing approved yet, the approved folder empty.
  mkdir -p "$d/approved" "$d/logs" "$d/single"
  "$cli" --fast --set-file "$d/studio.set" --report "$d/first.html" >"$d/out1" 2>"$d/err1"
  local status=$?
  # Nothing approved: every monitor has no approved log.
  expect_status $r $status 1
  expect_line $r "$d/out1" "COM1 +Studio A left +L Front +Orv L50 +4101 .* done"
  expect_line $r "$d/out1" "COM3 +Studio A sub é +Center +Orv L50 +4103 .* done"
  expect_line $r "$d/out1" "Studio A right \(R Front/COM2\): no approved log of Orv L50 4102"
  expect_line $r "$d/err1" "COM2 \(Studio A right\): Please wait\. Setting monitor in Test mode"
  grep -qF "Studio A left" "$d/first.html" || fail "$r: the report lacks the label"
  [ -f "$d/logs/Orv L50 4103.txt" ] || fail "$r: the log of the monitor behind ser2net is not in log-folder"

  "$cli" approve --dir "$d/logs" --to "$d/approved" >"$d/approve.out" 2>&1
  expect_status $r $? 0
  expect_line $r "$d/approve.out" "Orv L50 4101\.txt approved"

  "$cli" --fast --set-file "$d/studio.set" --json >"$d/same.json" 2>"$d/err2"
  expect_status $r $? 0
  expect_json $r "$d/same.json" "[m['label'] for m in d['monitors']] == ['Studio A left', 'Studio A right', 'Studio A sub é']"
  expect_json $r "$d/same.json" "[m['approved']['state'] for m in d['monitors']] == ['same'] * 3 and not d['approved']['differs']"

  "$cli" --fast --set-file "$d/changed.set" --report "$d/changed.html" >"$d/out3" 2>"$d/err3"
  expect_status $r $? 1
  expect_line $r "$d/out3" "Against the approved configuration \(.*approved\):"
  expect_line $r "$d/out3" "Studio A right \(R Front/COM2\):"
  expect_line $r "$d/out3" " 0 Volume: +100 +90"
  [ "$(grep -cE '^ ?[0-9]+ [A-Za-z].*: +[^ ]+ +[^ ]+$' <(sed -n '/^Against the approved/,$p' "$d/out3"))" -eq 1 ] ||
    fail "$r: not exactly one row differs: $(sed -n '/^Against the approved/,$p' "$d/out3" | tr '\n' '|')"
  grep -qE '<td data-label="Row" class="long">0 Volume:</td><td data-label="Approved" class="differs">100</td><td data-label="Now" class="differs">90</td>' \
    "$d/changed.html" || fail "$r: the report does not show 100 and 90 side by side"

  "$cli" --fast --set-file "$d/changed.set" --json >"$d/changed.json" 2>"$d/err4"
  expect_status $r $? 1
  expect_json $r "$d/changed.json" "[m['approved']['differences'] for m in d['monitors']] == [[], [{'label': ' 0 Volume:', 'approved': '100', 'now': '90'}], []]"

  # One monitor alone against the approval: the section after its usual output.
  "$cli" --fast --port 1 --device "$d/p2b" --dir "$d/single" --approved "$d/approved" >"$d/out5" 2>"$d/err5"
  expect_status $r $? 1
  expect_line $r "$d/out5" "Against the approved configuration \($d/approved\):"
  expect_line $r "$d/out5" " 0 Volume: +100 +90"
  expect_line $r "$d/out5" "1 difference"
}

# Two approved monitors; the second swapped for a monitor of another serial.
row_swap() {
  local r=swap d=$work/swap
  mkdir -p "$d/logs" "$d/logs2"
  start_sim "$d/p1" --set serial=5101 --set position=1
  start_sim "$d/p2" --set serial=5102 --set position=2
  start_sim "$d/p2x" --set serial=5999 --set position=2
  wait_links "$d/p1" "$d/p2" "$d/p2x"
  printf 'COM1 %s\nCOM2 %s\n' "$d/p1" "$d/p2" >"$d/before.set"
  printf 'COM1 %s\nCOM2 %s\n' "$d/p1" "$d/p2x" >"$d/after.set"
  "$cli" --fast --quiet --set-file "$d/before.set" --dir "$d/logs" >/dev/null 2>&1
  "$cli" approve --dir "$d/logs" --to "$d/approved" 5101 5102 >/dev/null 2>&1
  expect_status $r $? 0
  "$cli" --fast --quiet --set-file "$d/after.set" --dir "$d/logs2" --approved "$d/approved" --json \
    >"$d/after.json" 2>/dev/null
  expect_status $r $? 1
  expect_json $r "$d/after.json" "[m['approved']['state'] for m in d['monitors']] == ['same', 'notApproved']"
  expect_json $r "$d/after.json" "[n['serial'] for n in d['approved']['notRead']] == ['5102']"
  "$cli" --fast --quiet --set-file "$d/after.set" --dir "$d/logs2" --approved "$d/approved" >"$d/out" 2>/dev/null
  expect_status $r $? 1
  expect_line $r "$d/out" "R Front/COM2: no approved log of Orv L50 5999"
  expect_line $r "$d/out" "Approved, not read out: Orv L50 5102\.txt \(R Front\)"
}

# Bad set files and a bad approved folder: status 2, each bad line named, and neither the
# pseudo-terminal nor the TCP server named in the files sees a byte.
row_bad() {
  local r=bad d=$work/bad port
  mkdir -p "$d/approved"
  start_sim "$d/p1"
  wait_links "$d/p1"
  port=$(free_port)
  python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(5)
open(sys.argv[2], "w").write("ready\n")
while True:
    c, _ = s.accept()
    open(sys.argv[2], "a").write("connected\n")
' "$port" "$d/server" &
  echo $! >>"$work/pids"
  wait_until 5 grep -qs ready "$d/server"
  printf 'COM1 %s left\nCOM2 tcp://127.0.0.1:%s right\nCOM1 /dev/null twice\nbaud 19200\nCOM4 tcp://host\n' \
    "$d/p1" "$port" >"$d/bad.set"
  "$cli" --set-file "$d/bad.set" >"$d/out" 2>"$d/err"
  expect_status $r $? 2
  expect_line $r "$d/err" "$d/bad\.set:3: COM1 is given twice \(first on line 1\)"
  expect_line $r "$d/err" "$d/bad\.set:4: unknown word 'baud' .*"
  expect_line $r "$d/err" "$d/bad\.set:5: tcp://host: no port after the host"
  printf 'COM1 %s\n' "$d/p1" >"$d/good.set"
  local case
  for case in empty folder missing approved; do
    case $case in
      empty) : >"$d/empty.set"; "$cli" --set-file "$d/empty.set" >/dev/null 2>"$d/err.$case" ;;
      folder) "$cli" --set-file "$d" >/dev/null 2>"$d/err.$case" ;;
      missing) "$cli" --set-file "$d/none.set" >/dev/null 2>"$d/err.$case" ;;
      approved) "$cli" --set-file "$d/good.set" --approved "$d/no-such" >/dev/null 2>"$d/err.$case" ;;
    esac
    expect_status "$r $case" $? 2
  done
  expect_line $r "$d/err.empty" "$d/empty\.set: empty file, not a set file"
  expect_line $r "$d/err.folder" "$d: is a folder, not a set file"
  expect_line $r "$d/err.missing" "$d/none\.set: cannot be read \(No such file or directory\)"
  expect_line $r "$d/err.approved" "veltrask-cli: approved folder $d/no-such: not there"
  "$cli" --port 1 --device "$d/p1" --approved "$d/no-such" >/dev/null 2>"$d/err.single"
  expect_status "$r single" $? 2
  expect_line $r "$d/err.single" "veltrask-cli: approved folder $d/no-such: not there"
  sleep 1
  ! grep -qE "port opened|wrote" "$d/p1.err" || fail "$r: the pseudo-terminal saw traffic: $(head -n 3 "$d/p1.err")"
  ! grep -q connected "$d/server" || fail "$r: the TCP server saw a connection"
}

rows=(audit swap bad)
for row in "${rows[@]}"; do "row_$row" >"$work/$row.result" & done
wait
for row in "${rows[@]}"; do
  cat "$work/$row.result"
  if grep -q '^FAIL' "$work/$row.result"; then
    failures=$((failures + 1))
  else
    pass "$row"
  fi
done
tally "cli installation test" "$((${#rows[@]} - failures)) of ${#rows[@]} rows passed"
