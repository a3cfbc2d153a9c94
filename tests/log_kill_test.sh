#!/usr/bin/env bash
# A log save killed at any moment leaves the earlier log byte for byte or the new one whole under
# the log's name, never a partial one. strace kills write-log at the Nth call of one system call
# (each write, the flush, the close, the move, ...), for every N until it runs to its end;
# leftovers may only be temporary files (the log's name, ".tmp-" and six characters).
#   tests/log_kill_test.sh WRITE_LOG
# Exit 77 (skipped) when strace is missing or cannot trace here.
set -u
writer=$1
name="Orv L50 123456.txt"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }

work=$(mktemp -d /tmp/veltrask-logkill.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/ref-old" "$work/ref-new"
"$writer" "$work/ref-old" old && "$writer" "$work/ref-new" new || { echo "FAIL: write-log does not store a log"; exit 1; }

# One folder per run, so that runs can go at once, in batches.
run() {  # syscall n
  local dir=$work/$1-$2
  mkdir "$dir"
  cp "$work/ref-old/$name" "$dir/"
  strace -f -o /dev/null -e "trace=$1" -e "inject=$1:signal=KILL:when=$2" "$writer" "$dir" new >/dev/null 2>&1
  echo $? >"$dir.rc"
}
check() {  # syscall n -> prints "old", "new", "done" (ran to its end) or a failure
  local dir=$work/$1-$2 at="$1 call $2" rc stray
  rc=$(cat "$dir.rc")
  stray=$(cd "$dir" && find . -mindepth 1 ! -name "$name" ! -name "$name.tmp-??????")
  if [ -n "$stray" ]; then echo "FAIL at $at: unexpected files: $stray"; return; fi
  if cmp -s "$dir/$name" "$work/ref-old/$name"; then
    [ "$rc" -eq 0 ] && echo "FAIL at $at: stored reported, but the old log is in place" || echo old
  elif cmp -s "$dir/$name" "$work/ref-new/$name"; then
    if [ "$rc" -eq 0 ]; then
      [ -z "$(ls -A "$dir" | grep -vxF "$name")" ] && echo done || echo "FAIL: a finished save left a temporary file"
    else
      echo new
    fi
  else
    echo "FAIL at $at: the log is neither the old one nor the new one whole (exit $rc)"
  fi
}

failures=0 old=0 new=0 runs=0
for syscall in write fsync close rename openat access unlink; do
  n=0 finished=0
  while [ $finished -eq 0 ] && [ $n -lt 500 ]; do
    for i in $(seq $((n + 1)) $((n + 6))); do run "$syscall" "$i" 2>/dev/null & done
    wait
    for i in $(seq $((n + 1)) $((n + 6))); do
      result=$(check "$syscall" "$i")
      case $result in
        old) old=$((old + 1)) ;;
        new) new=$((new + 1)) ;;
        done) finished=1 ;;
        *) echo "$result"; failures=$((failures + 1)) ;;
      esac
    done
    n=$((n + 6))
  done
  runs=$((runs + n))
  [ $finished -eq 1 ] || { echo "FAIL: write-log never ran to its end when killed at $syscall"; failures=$((failures + 1)); }
done
# Both outcomes must occur, or the kills missed the move.
if [ $old -eq 0 ] || [ $new -eq 0 ]; then
  echo "FAIL: killed runs left only one kind of log (old $old, new $new)"
  failures=$((failures + 1))
fi
echo "log kill test: $runs runs; of those killed, $old kept the old log and $new had the new one whole; $failures failures"
exit $((failures > 0))
