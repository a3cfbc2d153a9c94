#!/usr/bin/env bash
# veltrask-cli --fast against monitor-sim on pseudo-terminals, beside the normal read-out of the
# same scenario: the same exit status, status texts, lines and log file. The virtual-time table
# (FastReadoutTest) covers every scenario; these are the ones it cannot play (the flood) and a
# few whose timing the real line may change; and --probe-ms reaching the probe: a monitor that
# answers after 500 ms is switched by its text command with --probe-ms 800, by the mode message
# with the default window of 300 ms. All read-outs run at once: a normal one takes up to 42 s,
# nearly all of it waiting.
#   tests/fast_readout_pty_test.sh VELTRASK_CLI MONITOR_SIM SCENARIO_DIR
set -u
cli=$1
sim=$2
scenarios=$3
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
work=$(mktemp -d /tmp/veltrask-fast.XXXXXX)
on_exit_remove "$work"
pids=()

# One read-out in $work/NAME/MODE: a monitor of its own, then the CLI; exit status to rc, wall
# time in ms to ms. NAME is a scenario, or "late-500" (answers after 500 ms); MODE normal, fast
# or probe-N (--fast --probe-ms N, traced).
readout() {
  local name=$1 mode=$2 dir=$work/$1/$2 scenario=(--scenario "$scenarios/$1.conf")
  [ "$name" = late-500 ] && scenario=(--set start_mode=test --set reply_delay_ms=500)
  mkdir -p "$dir/log"
  "$sim" "${scenario[@]}" --link "$dir/port" >/dev/null 2>"$dir/sim.err" &
  local sim_pid=$!
  wait_until 5 test -L "$dir/port"
  local t0 t1
  t0=$(date +%s%N)
  local flags=()
  case $mode in
    fast) flags=(--fast) ;;
    probe-default) flags=(--fast --trace) ;;
    probe-*) flags=(--fast --probe-ms "${mode#probe-}" --trace) ;;
  esac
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
    on_exit_kill $!
  done
done
for mode in probe-default probe-800; do
  readout late-500 "$mode" &
  pids+=($!)
  on_exit_kill $!
done
wait "${pids[@]}"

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
    fail "$name: ${problems[*]}"
    diff "$n/err" "$f/err" | head -n 10
    diff "$n/out" "$f/out" | head -n 10
  fi
done

# The Boot switch's probe: its text command goes only when the answer came within the window.
for mode in probe-default probe-800; do
  d=$work/late-500/$mode
  problems=()
  [ "$(cat "$d/rc")" = 0 ] || problems+=("exit status $(cat "$d/rc")")
  if grep -qF '|&XB.|' "$d/err"; then switch=text; else switch="mode message"; fi
  want="mode message"
  [ "$mode" = probe-800 ] && want=text
  [ "$switch" = "$want" ] || problems+=("switched to Boot mode by $switch, not by $want")
  window=${mode#probe-}
  [ "$window" = default ] && window=300
  printf '%-14s exit %s, fast %6d ms, probe window %s ms: switched by %s\n' late-500 "$(cat "$d/rc")" \
    "$(cat "$d/ms")" "$window" "$switch"
  if [ ${#problems[@]} -gt 0 ]; then
    fail "late-500 $mode: ${problems[*]}"
    grep -m 6 -E '^\[' "$d/err"
  fi
done
tally "fast read-out pty test"
