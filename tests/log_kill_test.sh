#!/usr/bin/env bash
# A log save killed at any moment leaves the earlier log byte for byte or the new one whole under
# the log's name, never a partial one. strace kills write-log at the Nth call of one system call
# (each write, the flush, the close, the move, ...), for every N up to the number of such calls;
# leftovers may only be temporary files (the log's name, ".tmp-" and six characters).
# The save with history runs the same way: the new log may stand only with the earlier one whole
# in history/; with the earlier log in place, history holds that log whole or nothing at all.
# First, the order and flags of the calls that make a plain save so, in one traced save.
#   tests/log_kill_test.sh WRITE_LOG
# Exit 77 (skipped) when strace is missing or cannot trace here.
set -u
writer=$1
name="Orv L50 123456.txt"
kept="history/Orv L50 123456"
command -v strace >/dev/null || { echo "SKIP: strace is not installed"; exit 77; }
strace -f -o /dev/null true 2>/dev/null || { echo "SKIP: strace cannot trace here"; exit 77; }
# LeakSanitizer stops a traced process (it cannot run under ptrace); the sanitized build is traced too.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
work=$(mktemp -d /tmp/veltrask-logkill.XXXXXX)
on_exit_remove "$work"
# shellcheck source=log_kill_check.sh
source "$(dirname "$0")/log_kill_check.sh"
mkdir "$work/ref-old" "$work/ref-new"
if ! "$writer" "$work/ref-old" old || ! "$writer" "$work/ref-new" new; then
  fail "write-log does not store a log"
  exit 1
fi

# The temporary file is made new (O_CREAT|O_EXCL, never one that is there) with mode 0666 for
# the umask to cut; it is flushed before it is moved over the log, and the folder after the move.
save_steps() {
  local dir=$work/steps line step=open fd=
  mkdir "$dir" && cp "$work/ref-old/$name" "$dir/"
  strace -f -qq -o "$work/steps.calls" -e trace=open,openat,fsync,fdatasync,rename,renameat,renameat2 \
    "$writer" "$dir" new >/dev/null 2>&1 || { fail "the traced save failed"; return; }
  while IFS= read -r line; do
    case $step in
      open)
        [[ $line == *"$name.tmp-"* ]] || continue
        [[ $line == *O_CREAT* && $line == *O_EXCL* ]] || fail "the temporary file is not made new: $line"
        [[ $line == *", 0666) = "* ]] || fail "the temporary file's mode is not 0666: $line"
        fd=${line##*= } step=flush ;;
      flush)
        if [[ $line =~ f(data)?sync\($fd\) ]]; then step=move
        elif [[ $line == *rename* ]]; then fail "moved before it was flushed: $line"; step=folder; fi ;;
      move) [[ $line == *rename*"$name.tmp-"*""$dir/$name""* ]] && step=folder ;;
      folder) [[ $line == *"\"$dir\""*O_DIRECTORY*" = "* ]] && fd=${line##*= } step=folder-flush ;;
      folder-flush) [[ $line =~ f(data)?sync\($fd\) ]] && step=end ;;
    esac
  done <"$work/steps.calls"
  [ $step = end ] ||
    fail "the save stops short of its $step step: $(grep -e sync -e "$dir" "$work/steps.calls" | tr '\n' '|')"
}
# With history the earlier log is linked into history/<name>/ first, and that folder (and the
# history folder and the log folder, which holds the new history folder's entry) is flushed
# before the new log is moved over the earlier one.
history_steps() {
  local dir=$work/history-steps line step=link own='' history='' folder=''
  local moved="rename*$name.tmp-*$dir/$name"
  mkdir "$dir" && cp "$work/ref-old/$name" "$dir/"
  strace -f -qq -o "$work/history-steps.calls" -e trace=openat,link,linkat,fsync,rename,renameat,renameat2 \
    "$writer" "$dir" new --history >/dev/null 2>&1 || { fail "the traced save with history failed"; return; }
  while IFS= read -r line; do
    [[ $line == *'"history"'*O_DIRECTORY*' = '* ]] && history=${line##*= }
    [[ $line == *"\"${kept#history/}\""*O_DIRECTORY*' = '* ]] && own=${line##*= }
    [[ $step == link && $line == *"\"$dir\""*O_DIRECTORY*' = '* ]] && folder=${line##*= }
    case $step in
      link)
        if [[ $line == *link*"\"$name\""* ]]; then step=flush-own
        elif [[ $line == *$moved* ]]; then fail "moved before the earlier log was kept: $line"; step=end; fi ;;
      flush-own | flush-history | flush-folder)
        if [ $step = flush-own ] && [[ $line =~ fsync\($own\) ]]; then step=flush-history
        elif [ $step = flush-history ] && [[ $line =~ fsync\($history\) ]]; then step=flush-folder
        elif [ $step = flush-folder ] && [[ $line =~ fsync\($folder\) ]]; then step=move
        elif [[ $line == *$moved* ]]; then fail "moved before the kept file's folders were flushed: $line"; step=end; fi ;;
      move) [[ $line == *$moved* ]] && step=end ;;
    esac
  done <"$work/history-steps.calls"
  [ $step = end ] ||
    fail "the save with history stops short of its $step step: $(grep -e sync -e link -e "$dir" "$work/history-steps.calls" | tr '\n' '|')"
}
# Saves with history where one call fails (strace injects the error): without hard links (a
# network share) the earlier log is kept as a copy with its time; where keeping it or the move
# fails, the earlier log stays and nothing is left in history, not even empty folders.
fault_steps() {
  local label inject expected dir rc n=0 time kept_file
  while IFS='|' read -r label inject expected; do
    n=$((n + 1)) dir=$work/fault-$n
    mkdir "$dir" && cp -p "$work/ref-old/$name" "$dir/"
    time=$(stat -c %Y "$dir/$name")
    strace -f -qq -o /dev/null -e "inject=$inject" "$writer" "$dir" new --history >/dev/null 2>&1
    rc=$?
    if [ "$expected" = copied ]; then
      kept_file=$(cd "$dir" && find history -type f)
      if [ $rc -ne 0 ] || ! cmp -s "$dir/$name" "$work/ref-new/$name"; then
        fail "($label): not stored (exit $rc)"
      elif [ "$(history_of "$dir")" != old ]; then
        fail "($label): the earlier log is not kept whole: $(history_of "$dir")"
      elif [ "$(stat -c %Y "$dir/$kept_file")" != "$time" ]; then
        fail "($label): the kept copy lost its time"
      fi
    elif [ $rc -eq 0 ] || ! cmp -s "$dir/$name" "$work/ref-old/$name"; then
      fail "($label): stored (exit $rc), or the earlier log not left as it was"
    elif [ -n "$(cd "$dir" && find . -mindepth 1 ! -name "$name")" ]; then
      fail "($label): left behind: $(cd "$dir" && find . -mindepth 1 ! -name "$name" | tr '\n' ' ')"
    fi
  done <<'ROWS'
no hard links (EPERM)|link,linkat:error=EPERM|copied
the earlier log cannot be kept|link,linkat:error=EIO|refused
the move fails after the keep|rename,renameat,renameat2:error=EIO|refused
ROWS
}
steps=$(save_steps; history_steps; fault_steps)
[ -z "$steps" ] || { echo "$steps"; exit 1; }

# One folder per run, so that runs can go at once, in batches.
run() {  # mode syscall n
  local dir=$work/$1-$2-$3 flag=()
  [ "$1" = history ] && flag=(--history)
  mkdir "$dir"
  cp "$work/ref-old/$name" "$dir/"
  strace -f -o /dev/null -e "trace=$2" -e "inject=$2:signal=KILL:when=$3" "$writer" "$dir" new "${flag[@]}" >/dev/null 2>&1
  echo $? >"$dir.rc"
}
# How often write-log makes each system call: it is killed at each of those calls in turn.
syscalls=write,fsync,close,rename,openat,access,mkdir,mkdirat,link,linkat,unlink,unlinkat
kills=()
for mode in plain history; do
  flag=()
  [ $mode = history ] && flag=(--history)
  rm -rf "$work/count" && mkdir "$work/count" && cp "$work/ref-old/$name" "$work/count/"
  strace -f -qq -o "$work/calls" -e "trace=$syscalls" "$writer" "$work/count" new "${flag[@]}" >/dev/null 2>&1
  for syscall in ${syscalls//,/ }; do
    count=$(grep -cE "^([0-9]+ +)?$syscall\(" "$work/calls")
    for ((i = 1; i <= count; ++i)); do kills+=("$mode $syscall $i"); done
  done
done
[ ${#kills[@]} -gt 40 ] || { fail "strace counted only ${#kills[@]} calls to kill at"; exit 1; }

for ((b = 0; b < ${#kills[@]}; b += 8)); do
  for k in "${kills[@]:b:8}"; do
    # shellcheck disable=SC2086  # mode, system call and count as three words
    run $k 2>/dev/null &
  done
  wait
  for k in "${kills[@]:b:8}"; do
    # shellcheck disable=SC2086
    set -- $k
    count_outcome "$1" "$(check "$1" "$work/$1-$2-$3" "$1 save, $2 call $3")"
  done
done
tally_both_outcomes
tally "log kill test" "killed at ${#kills[@]} system calls; plain saves: ${old[plain]} left the old log, ${new[plain]} the new one whole; with history: ${old[history]} old, ${new[history]} new with the old one kept"
