#!/usr/bin/env bash
# The log kill test for the Windows build under Wine, where strace cannot reach the program's
# file calls: write-log.exe ends itself (as a kill would) just before the Nth call of the file
# functions a save makes, for every N up to their number, plain and with history. The checks
# are the native test's (log_kill_check.sh); a kill during the copy that keeps the earlier log
# may leave the copy's temporary file in history/<log>/, and nothing else.
#   tests/log_kill_wine_test.sh WRITE_LOG_EXE
# Exit 77 (skipped) when wine is missing.
set -u
writer=$1
name="Orv L50 123456.txt"
kept="history/Orv L50 123456"
kept_temporaries_allowed=true
command -v wine >/dev/null || { echo "SKIP: wine is not installed"; exit 77; }
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"

work=$(mktemp -d /tmp/veltrask-logkill-wine.XXXXXX)
on_exit_remove "$work"
# shellcheck source=log_kill_check.sh
source "$(dirname "$0")/log_kill_check.sh"

# One run of the writer, bounded: a run that hangs counts as a failure, never stalls the test.
write() {  # folder tag [options...]
  local dir=$1
  shift
  timeout -k 5 60 wine "$writer" "Z:$dir" "$@"
}
mkdir "$work/ref-old" "$work/ref-new"
if ! write "$work/ref-old" old || ! write "$work/ref-new" new; then
  fail "write-log.exe does not store a log"
  exit 1
fi

# The calls a save makes, in order; a save is killed before each in turn.
declare -A calls
for mode in plain history; do
  flag=()
  [ $mode = history ] && flag=(--history)
  rm -rf "$work/count" && mkdir "$work/count" && cp "$work/ref-old/$name" "$work/count/"
  write "$work/count" new "${flag[@]}" --list-calls >"$work/calls-$mode" || { fail "the listed $mode save failed"; exit 1; }
  calls[$mode]=$(tr -d '\r' <"$work/calls-$mode" | tr '\n' ' ')
done
# The order that makes a save safe, by name: the new log flushed before the move; with history,
# the earlier log's copy flushed and moved into history before the move over it.
order() {  # mode expected-order...
  local mode=$1 seen=" ${calls[$1]}" step
  shift
  for step in "$@"; do
    [[ $seen == *" $step "* ]] || { fail "the $mode save has no $step where expected: ${calls[$mode]}"; return; }
    seen=${seen#*" $step "}
    seen=" $seen"
  done
}
steps=$(order plain CreateFileA WriteFile FlushFileBuffers CloseHandle MoveFileExA
  order history FlushFileBuffers CloseHandle CreateDirectoryA CreateFileA SetFileTime FlushFileBuffers MoveFileExA MoveFileExA)
[ -z "$steps" ] || { echo "$steps"; exit 1; }

kills=()
for mode in plain history; do
  read -ra list <<<"${calls[$mode]}"
  for ((i = 1; i <= ${#list[@]}; ++i)); do kills+=("$mode $i ${list[i - 1]}"); done
  kills+=("$mode $i end")
done
[ ${#kills[@]} -gt 40 ] || { fail "only ${#kills[@]} calls to kill at: ${calls[*]}"; exit 1; }

run() {  # mode n
  local dir=$work/$1-$2 flag=()
  [ "$1" = history ] && flag=(--history)
  mkdir "$dir"
  cp -p "$work/ref-old/$name" "$dir/"
  write "$dir" new "${flag[@]}" --kill-at "$2" >/dev/null 2>&1
  echo $? >"$dir.rc"
}
for ((b = 0; b < ${#kills[@]}; b += 4)); do
  for k in "${kills[@]:b:4}"; do
    read -r mode n _ <<<"$k"
    run "$mode" "$n" &
  done
  wait
  for k in "${kills[@]:b:4}"; do
    read -r mode n call <<<"$k"
    count_outcome "$mode" "$(check "$mode" "$work/$mode-$n" "$mode save, call $n ($call)")"
  done
done
tally_both_outcomes
leftovers=$(cd "$work" && find . -path "*/$kept/.tmp-*" | wc -l)
tally "log kill test under Wine" "killed at ${#kills[@]} points between file calls; plain saves: ${old[plain]} left the old log, ${new[plain]} the new one whole; with history: ${old[history]} old, ${new[history]} new with the old one kept ($leftovers left the copy's temporary file in history)"
