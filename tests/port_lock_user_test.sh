#!/usr/bin/env bash
# The port lock as an ordinary user (65534) where another user (4242) got to the lock's place
# first: a read-out that cannot lock safely ends with status 3, a line naming the lock and what
# is wrong with it, and nothing sent; where it can, a second read-out of the port is refused as
# in use. It runs in a private mount namespace with its own /run/lock and /tmp, so that nothing
# of the machine's is touched; where there is none (a chroot, or not root), it is skipped.
#   tests/port_lock_user_test.sh VELTRASK_CLI MONITOR_SIM
set -u
cli=$1
sim=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: needs root, to act as two other users"
  exit 77
fi
if [ -z "${VELTRASK_PRIVATE_MOUNTS:-}" ]; then
  if ! why=$(unshare --mount --propagation private true 2>&1); then
    echo "SKIP: no private mount namespace here (unshare: $why)"
    exit 77
  fi
  VELTRASK_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private "$0" "$@"
fi
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"
user=65534
other=4242
as_user() { setpriv --reuid=$user --regid=$user --clear-groups -- "$@"; }
# system_locks MODE: a fresh /run/lock, root's, as Debian (1777) or as other systems (0755) make it.
system_locks() { mount -t tmpfs -o "mode=$1" veltrask-test-locks /run/lock || fail "no /run/lock of mode $1"; }

mount -t tmpfs -o mode=1777 veltrask-test-tmp /tmp || { echo "SKIP: no tmpfs can be mounted"; exit 77; }
work=$(mktemp -d /tmp/veltrask-lock-user.XXXXXX)
chown $user "$work"
as_user "$sim" --link "$work/one" --seconds 170 >/dev/null 2>&1 &
on_exit_kill $!
wait_until 5 test -L "$work/one" || fail "monitor-sim did not start"
read -r major minor < <(stat -L -c '%t %T' "$work/one")
lockname="veltrask-port-c$((16#$major)).$((16#$minor)).lock"

# readout NAME: a traced read-out by the user; its exit status, stdout and stderr in NAME.*
readout() {
  mkdir -p "$work/$1"
  chown $user "$work/$1"
  local t0
  t0=$(date +%s%N)
  as_user "$cli" --fast --trace --port 1 --device "$work/one" --dir "$work/$1" >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.status"
  printf '%-15s exit %s after %4d ms\n' "$1" "$(cat "$work/$1.status")" $((($(date +%s%N) - t0) / 1000000))
}
# refused NAME WHY: the read-out NAME refused the lock with WHY and did nothing else.
refused() {
  local status
  status=$(cat "$work/$1.status")
  [ "$status" -eq 3 ] || fail "$1: exit $status (want 3), $(tail -n 1 "$work/$1.err")"
  grep -qxF "veltrask-cli: COM1 ($work/one) cannot be locked against other read-outs: $2; nothing was sent" \
    "$work/$1.err" || fail "$1: no line naming the lock and why: $(grep veltrask-cli: "$work/$1.err")"
  grep -qE " (open|>) " "$work/$1.err" && fail "$1: it opened the port or sent"
  [ -z "$(ls "$work/$1")" ] || fail "$1: stored $(ls "$work/$1")"
}

# Where the user may not write in /run/lock, the program's own folder in /tmp: made beforehand
# by another user, or a link, it is not used.
system_locks 0755
mkdir -m 0755 /tmp/veltrask-port-locks
chown $other /tmp/veltrask-port-locks
readout foreign-folder
refused foreign-folder "/tmp/veltrask-port-locks belongs to user $other, who could remove the locks in it"
mv /tmp/veltrask-port-locks /tmp/elsewhere
chmod 1777 /tmp/elsewhere
ln -s /tmp/elsewhere /tmp/veltrask-port-locks
readout linked-folder
refused linked-folder "/tmp/veltrask-port-locks is a symbolic link"
[ -z "$(ls /tmp/elsewhere)" ] || fail "linked-folder: a lock file made through the link"
rm /tmp/veltrask-port-locks
mv /tmp/elsewhere /tmp/veltrask-port-locks

# /run/lock as Debian has it: the lock goes there, and what the other user has put in /tmp does
# not matter. Their link at the lock file's name is refused, not followed.
system_locks 1777
ln -s /tmp/victim "/run/lock/$lockname"
chown -h $other "/run/lock/$lockname"
readout linked-file
refused linked-file "/run/lock/$lockname is a symbolic link"
[ -e /tmp/victim ] && fail "linked-file: a file made through the link"
rm "/run/lock/$lockname"

# Two read-outs of the port by the user: the second, started while the first runs, is in use.
readout first &
first=$!
wait_until 10 grep -q " open " "$work/first.err" 2>/dev/null || fail "first: no traced open"
sleep 1
readout second
wait "$first"
[ "$(cat "$work/first.status")" -eq 0 ] || fail "first: exit $(cat "$work/first.status"), $(tail -n 1 "$work/first.err")"
[ "$(cat "$work/second.status")" -eq 3 ] || fail "second: exit $(cat "$work/second.status") (want 3)"
grep -q "^veltrask-cli: COM1 ($work/one) is in use by veltrask-cli (pid [0-9]*); nothing was sent$" "$work/second.err" ||
  fail "second: not refused as in use: $(grep veltrask-cli: "$work/second.err")"
[ -f "/run/lock/$lockname" ] || fail "the lock was not taken in /run/lock"
[ -z "$(ls /tmp/veltrask-port-locks)" ] || fail "a lock taken in the other user's folder"

tally "port lock as a user"
