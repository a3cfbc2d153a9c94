#!/usr/bin/env bash
# A log save killed at any moment leaves the earlier log byte for byte or the new one whole under
# the log's name, never a partial one. strace kills write-log at the Nth call of one system call
# (each write, the flush, the close, the move, ...), for every N up to the number of such calls;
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
if ! "$writer" "$work/ref-old" old || ! "$writer" "$work/ref-new" new; then
  echo "FAIL: write-log does not store a log"
  exit 1
fi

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
    if [ "$rc" -eq 0 ]; then echo "FAIL at $at: stored reported, but the old log is in place"; else echo old; fi
  elif cmp -s "$dir/$name" "$work/ref-new/$name"; then
    if [ "$rc" -eq 0 ]; then
      if [ -z "$stray$(find "$dir" -mindepth 1 ! -name "$name")" ]; then echo "done"; else echo "FAIL at $at: a finished save left a temporary file"; fi
    else
      echo new
    fi
  else
    echo "FAIL at $at: the log is neither the old one nor the new one whole (exit $rc)"
  fi
}

# How often write-log makes each system call: it is killed at each of those calls in turn.
syscalls=write,fsync,close,rename,openat,access
strace -f -qq -o "$work/calls" -e "trace=$syscalls" "$writer" "$work/ref-new" new >/dev/null 2>&1
kills=()
for syscall in ${syscalls//,/ }; do
  count=$(grep -cE "^([0-9]+ +)?$syscall\(" "$work/calls")
  for ((i = 1; i <= count; ++i)); do kills+=("$syscall $i"); done
done
[ ${#kills[@]} -gt 20 ] || { echo "FAIL: strace counted only ${#kills[@]} calls to kill at"; exit 1; }

failures=0 old=0 new=0
for ((b = 0; b < ${#kills[@]}; b += 8)); do
  for k in "${kills[@]:b:8}"; do run "${k% *}" "${k#* }" 2>/dev/null & done
  wait
  for k in "${kills[@]:b:8}"; do
    result=$(check "${k% *}" "${k#* }")
    case $result in
      old) old=$((old + 1)) ;;
      new) new=$((new + 1)) ;;
      *) echo "${result/done/FAIL at $k: not killed}"; failures=$((failures + 1)) ;;
    esac
  done
done
# Both outcomes must occur, or the kills missed the move.
if [ $old -eq 0 ] || [ $new -eq 0 ]; then
  echo "FAIL: killed runs left only one kind of log (old $old, new $new)"
  failures=$((failures + 1))
fi
echo "log kill test: killed at ${#kills[@]} system calls; $old left the old log, $new the new one whole; $failures failures"
exit $((failures > 0))
