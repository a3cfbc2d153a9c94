# shellcheck shell=bash disable=SC2154  # $work, $name and $kept are the sourcing script's
# The outcome of one killed save, for the log kill tests: the folder holds the earlier log byte
# for byte or the new one whole, never neither; with history, the new log only with the earlier
# one whole in history/. Sourced after scripts/lib/common.sh; needs $work (with ref-old/ and
# ref-new/), $name and $kept.
# $kept_temporaries_allowed: a kill during the copy that keeps the earlier log (where it is a
# copy, not a link) may leave its temporary file in the history folder.
kept_temporaries_allowed=${kept_temporaries_allowed:-false}

# What history holds: "none" (no kept file), "old" (the earlier log, whole, once) or a failure.
history_of() {  # dir
  local dir=$1 files leave=()
  $kept_temporaries_allowed && leave=(! -path "$kept/.tmp-??????")
  files=$(cd "$dir" && find history -type f "${leave[@]}" 2>/dev/null)
  if [ -z "$files" ]; then echo none; return; fi
  if [ "$(echo "$files" | wc -l)" -ne 1 ] || [[ ! "$files" =~ ^"$kept"/[0-9-]{10}T[0-9]{6}Z\.txt$ ]]; then
    echo "unexpected files in history: $files"
  elif cmp -s "$dir/$files" "$work/ref-old/$name"; then
    echo old
  else
    echo "the kept file is not the earlier log whole"
  fi
}
check() {  # mode dir label -> prints "old", "new" or a failure (a save that ran to its end was not killed)
  local mode=$1 dir=$2 at=$3 rc stray history=none
  rc=$(cat "$dir.rc")
  stray=$(cd "$dir" && find . -mindepth 1 ! -name "$name" ! -name "$name.tmp-??????" ! -path "./history" ! -path "./$kept" ! -path "./$kept/*")
  if [ -n "$stray" ]; then fail "at $at: unexpected files: $stray"; return; fi
  if [ "$mode" = history ]; then
    history=$(history_of "$dir")
    case $history in none | old) ;; *) fail "at $at: $history"; return ;; esac
  elif [ -e "$dir/history" ]; then
    fail "at $at: history kept without being asked"
    return
  fi
  if cmp -s "$dir/$name" "$work/ref-old/$name"; then
    if [ "$rc" -eq 0 ]; then fail "at $at: stored reported, but the old log is in place"; else echo old; fi
  elif cmp -s "$dir/$name" "$work/ref-new/$name"; then
    if [ "$mode" = history ] && [ "$history" != old ]; then
      fail "at $at: the new log is in place, the earlier one is not in history"
    elif [ "$rc" -eq 0 ]; then
      if [ -z "$(cd "$dir" && find . -mindepth 1 -name "*.tmp-*")" ]; then fail "at $at: not killed"; else fail "at $at: a finished save left a temporary file"; fi
    else
      echo new
    fi
  else
    fail "at $at: the log is neither the old one nor the new one whole (exit $rc)"
  fi
}

# The outcomes so far, by mode ("plain", "history").
declare -A old=([plain]=0 [history]=0) new=([plain]=0 [history]=0)
count_outcome() {  # mode result-of-check
  case $2 in
    old) old[$1]=$((old[$1] + 1)) ;;
    new) new[$1]=$((new[$1] + 1)) ;;
    *) echo "$2"; failures=$((failures + 1)) ;;
  esac
}
# Both outcomes must occur in each mode, or the kills missed the move.
tally_both_outcomes() {
  local mode
  for mode in plain history; do
    if [ "${old[$mode]}" -eq 0 ] || [ "${new[$mode]}" -eq 0 ]; then
      fail "killed $mode saves left only one kind of log (old ${old[$mode]}, new ${new[$mode]})"
    fi
  done
}
