#!/usr/bin/env bash
# veltrask-cli through ser2net in front of monitor-sim's pseudo-terminals, beside the read-out of
# the same scenario on the pseudo-terminal itself: through a raw TCP port and a Telnet com port
# (RFC 2217), normal and --fast, and through a relay that delays every chunk by 30 ms with
# jitter. Each must end with exit 0, the same lines, the same log file (byte for byte) and the
# same traffic at the simulator as the local read-out. Also: a second client of a line that one
# read-out holds is turned away by ser2net, and the first read-out goes on undisturbed; a Telnet
# port given as tcp:// ends within 2 s, naming rfc2217://.
# All read-outs run at once; the normal ones take about 40 s, nearly all waiting. With WINE_CLI
# (veltrask-cli.exe, WINEPREFIX set) the --fast rows through each kind run under Wine too.
#   tests/network_readout_test.sh VELTRASK_CLI MONITOR_SIM SCENARIO_DIR
# Exits 77 (skipped) when ser2net is not installed.
set -u
cli=$1
sim=$2
scenarios=$3
relay=$(dirname "$0")/net_delay_relay.py
command -v ser2net >/dev/null || { echo "ser2net is not installed: skipped"; exit 77; }
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"

work=$(mktemp -d /tmp/veltrask-net.XXXXXX)
pids=()
end_test() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap end_test EXIT

# A TCP port nobody listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Rows: NAME KIND FLAGS. KIND pty (the local reference), tcp, rfc2217, or rfc2217-delay (through
# the relay).
rows=(
  "pty-normal pty"
  "pty-fast pty --fast"
  "tcp-normal tcp"
  "tcp-fast tcp --fast"
  "rfc2217-normal rfc2217"
  "rfc2217-fast rfc2217 --fast"
  "delay-fast rfc2217-delay --fast"
)
wine_cli=${WINE_CLI:-}
[ -n "$wine_cli" ] && rows+=("wine-tcp-fast tcp --fast" "wine-rfc2217-fast rfc2217 --fast")
scenario=$scenarios/healthy.conf

# One simulated monitor per row, each with its pseudo-terminal.
for row in "${rows[@]}"; do
  read -r name _ <<<"$row"
  mkdir -p "$work/$name/log"
  "$sim" --scenario "$scenario" --verbose --link "$work/$name/port" >/dev/null 2>"$work/$name/sim.err" &
  pids+=($!)
done
for row in "${rows[@]}"; do
  read -r name _ <<<"$row"
  wait_until 5 test -L "$work/$name/port"
done

# One ser2net for all, a connection per network row; the raw row's line also gets a Telnet
# accepter, for the second client.
config=$work/ser2net.yaml
: >"$config"
for row in "${rows[@]}"; do
  read -r name kind _ <<<"$row"
  [ "$kind" = pty ] && continue
  tty=$(readlink -f "$work/$name/port")
  port=$(free_port)
  echo "$port" >"$work/$name/tcp-port"
  case $kind in
    tcp) accepter="tcp,127.0.0.1,$port" ;;
    *) accepter="telnet(rfc2217),tcp,127.0.0.1,$port" ;;
  esac
  printf 'connection: &%s\n    accepter: %s\n    connector: serialdev,%s,19200n81,local\n' \
    "$name" "$accepter" "$tty" >>"$config"
  if [ "$kind" = tcp ]; then
    second=$(free_port)
    echo "$second" >"$work/$name/second-port"
    printf 'connection: &%s-second\n    accepter: telnet(rfc2217),tcp,127.0.0.1,%s\n    connector: serialdev,%s,19200n81,local\n' \
      "$name" "$second" "$tty" >>"$config"
  fi
done
ser2net -n -d -c "$config" >"$work/ser2net.out" 2>&1 &
pids+=($!)

relay_port=$(free_port)
"$relay" "$relay_port" "$(cat "$work/delay-fast/tcp-port")" 30 10 >"$work/relay.out" 2>&1 &
pids+=($!)
servers_ready() {
  grep -q ready "$work/relay.out" 2>/dev/null && python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1]))).close()" \
    "$(cat "$work/tcp-normal/tcp-port")" 2>/dev/null
}
wait_until 5 servers_ready

readout() {
  local name=$1 kind=$2 dir=$work/$1 device
  shift 2
  case $kind in
    pty) device=$dir/port ;;
    tcp) device=tcp://127.0.0.1:$(cat "$dir/tcp-port") ;;
    rfc2217) device=rfc2217://127.0.0.1:$(cat "$dir/tcp-port") ;;
    rfc2217-delay) device=rfc2217://127.0.0.1:$relay_port ;;
  esac
  local t0 t1
  t0=$(date +%s%N)
  if [[ $name == wine-* ]]; then
    (cd "$dir" && wine "$wine_cli" --port 1 --device "$device" --dir log "$@" >out.crlf 2>err)
    echo $? >"$dir/rc"
    tr -d '\r' <"$dir/out.crlf" >"$dir/out"
  else
    "$cli" --port 1 --device "$device" --dir "$dir/log" "$@" >"$dir/out" 2>"$dir/err"
    echo $? >"$dir/rc"
  fi
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000)) >"$dir/ms"
}

readers=()
for row in "${rows[@]}"; do
  # shellcheck disable=SC2086
  readout $row &
  readers+=($!)
done
# While the raw row's read-out holds its line, a second client comes through the Telnet accepter.
sleep 3
"$cli" --port 1 --device "rfc2217://127.0.0.1:$(cat "$work/tcp-normal/second-port")" --dir "$work/second-log" \
  >"$work/second.out" 2>"$work/second.err"
echo $? >"$work/second.rc"
wait "${readers[@]}"

# The traffic the simulator saw, without its times. Without the opening and closing of its port
# too: ser2net opens the line per connection, and its close comes a little before or after the
# last bytes are logged.
wire() { sed -E 's/^\[ *[0-9.]+\] //' "$1/sim.err" | grep -v -E '^port (opened|closed)$'; }

for row in "${rows[@]}"; do
  read -r name kind flags <<<"$row"
  ref=$work/pty-normal
  [ -n "${flags:-}" ] && ref=$work/pty-fast
  d=$work/$name
  printf '%-17s exit %s, %6d ms\n' "$name" "$(cat "$d/rc")" "$(cat "$d/ms")"
  [ "$(cat "$d/rc")" = 0 ] || { fail "$name: exit status $(cat "$d/rc")"; head -n 5 "$d/err"; continue; }
  [ "$kind" = pty ] && continue
  cmp -s "$ref/out" "$d/out" || fail "$name: lines differ from the local read-out"
  (cd "$ref/log" && ls) >"$ref/logs"
  (cd "$d/log" && ls) >"$d/logs"
  if ! cmp -s "$ref/logs" "$d/logs"; then
    fail "$name: log files $(tr '\n' ' ' <"$d/logs")differ from $(tr '\n' ' ' <"$ref/logs")"
  else
    while IFS= read -r log; do
      cmp -s "$ref/log/$log" "$d/log/$log" || fail "$name: \"$log\" differs from the local read-out's"
    done <"$ref/logs"
  fi
  if [ "$(wire "$ref")" != "$(wire "$d")" ]; then
    fail "$name: the simulator saw other traffic than from the local read-out"
    diff <(wire "$ref") <(wire "$d") | head -n 6
  fi
done

# The second client: turned away before anything reached the monitor, with the console's line.
second_rc=$(cat "$work/second.rc")
echo "second client: exit $second_rc: $(grep -m1 'another client' "$work/second.err")"
[ "$second_rc" != 0 ] || fail "second client: exit 0"
# ser2net closes at once; when our line settings reach it first, unread, its close is a reset.
grep -qE "rfc2217://127.0.0.1:.*(closed|reset) the connection \(another client may hold its line\)" "$work/second.err" ||
  { fail "second client: no line naming the cause"; cat "$work/second.err"; }
[ -z "$(ls -A "$work/second-log" 2>/dev/null)" ] || fail "second client: wrote a log"

# A Telnet com port given as tcp://: it ends within 2 s with status 3, naming rfc2217://.
telnet_port=$(cat "$work/rfc2217-normal/tcp-port")
mkdir -p "$work/telnet-log"
t0=$(date +%s%N)
"$cli" --port 1 --device "tcp://127.0.0.1:$telnet_port" --dir "$work/telnet-log" >"$work/telnet.out" 2>"$work/telnet.err"
telnet_rc=$?
telnet_ms=$((($(date +%s%N) - t0) / 1000000))
echo "Telnet port as tcp://: exit $telnet_rc in $telnet_ms ms: $(grep -m1 'speaks Telnet' "$work/telnet.err")"
[ "$telnet_rc" = 3 ] || fail "Telnet port as tcp://: exit $telnet_rc (want 3)"
[ "$telnet_ms" -lt 2000 ] || fail "Telnet port as tcp://: $telnet_ms ms (want under 2000)"
grep -qxF "veltrask-cli: tcp://127.0.0.1:$telnet_port: the server speaks Telnet, as an RFC 2217 port does: give the port as rfc2217://127.0.0.1:$telnet_port" \
  "$work/telnet.err" || { fail "Telnet port as tcp://: no line naming rfc2217://"; cat "$work/telnet.err"; }
[ -z "$(ls -A "$work/telnet-log")" ] || fail "Telnet port as tcp://: wrote a log"

# The delayed read-out beside the local one: each exchange group reconnects and sets the line
# (three round trips) and each command waits for its reply (one); a round trip through the relay
# takes 60 ms on average. Reported, not asserted.
echo "delay-fast $(cat "$work/delay-fast/ms") ms beside pty-fast $(cat "$work/pty-fast/ms") ms"
tally "network read-out test"
