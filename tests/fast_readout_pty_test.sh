#!/usr/bin/env bash
# veltrask-cli --fast against monitor-sim on pseudo-terminals, beside the normal read-out of the
# same scenario: the same exit status, status texts, lines and log file. The virtual-time table
# (FastReadoutTest) covers every scenario; these are the ones it cannot play (the flood) and a
# few whose timing the real line may change. All read-outs run at once: a normal one takes up to
# 42 s, nearly all of it waiting.
#   tests/fast_readout_pty_test.sh VELTRASK_CLI MONITOR_SIM SCENARIO_DIR
set -u
cli=$1
sim=$2
scenarios=$3
work=$(mktemp -d /tmp/veltrask-fast.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# One read-out in $work/NAME/MODE: a monitor of its own, then the CLI; exit status to rc, wall
# time in ms to ms.
readout() {
  local name=$1 mode=$2 dir=$work/$1/$2
  mkdir -p "$dir/log"
  "$sim" --scenario "$scenarios/$name.conf" --link "$dir/port" >/dev/null 2>"$dir/sim.err" &
  local sim_pid=$!
  for _ in $(seq 100); do [ -L "$dir/port" ] && break; sleep 0.05; done
  local t0 t1
  t0=$(date +%s%N)
  local flags=()
  [ "$mode" = fast ] && flags=(--fast)
  "$cli" --port 1 --device "$dir/port" --dir "$dir/log" "${flags[@]}" >"$dir/out" 2>"$dir/err"
  echo $? >"$dir/rc"
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000)) >"$dir/ms"
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
}

names=(flood healthy cr-only)
for name in "${names[@]}"; do
  for mode in normal fast; do
    readout "$name" "$mode" &
    pids+=($!)
  done
done
wait "${pids[@]}"
pids=()

failures=0
for name in "${names[@]}"; do
  n=$work/$name/normal f=$work/$name/fast
  problems=()
  [ "$(cat "$n/rc")" = "$(cat "$f/rc")" ] || problems+=("exit status $(cat "$n/rc") / $(cat "$f/rc")")
  cmp -s "$n/err" "$f/err" || problems+=("status texts differ")
  cmp -s "$n/out" "$f/out" || problems+=("lines differ")
  (cd "$n/log" && ls) >"$n/logs"
  (cd "$f/log" && ls) >"$f/logs"
  if ! cmp -s "$n/logs" "$f/logs"; then
    problems+=("log files: $(tr '\n' ' ' <"$n/logs")/ $(tr '\n' ' ' <"$f/logs")")
  else
    while IFS= read -r log; do
      cmp -s "$n/log/$log" "$f/log/$log" || problems+=("\"$log\" differs")
    done <"$n/logs"
  fi
  printf '%-14s exit %s, normal %6d ms, fast %6d ms\n' "$name" "$(cat "$n/rc")" "$(cat "$n/ms")" "$(cat "$f/ms")"
  if [ ${#problems[@]} -gt 0 ]; then
    failures=$((failures + 1))
    echo "FAIL $name: ${problems[*]}"
    diff "$n/err" "$f/err" | head -n 10
    diff "$n/out" "$f/out" | head -n 10
  fi
done
exit $((failures > 0))
