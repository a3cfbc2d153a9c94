#!/usr/bin/env bash
# Each program's man page and its --help name the same options, both ways; the man pages render
# without warnings; the bash completion of veltrask-cli offers every option --help names.
#   tests/man_pages_test.sh COMPLETION PROGRAM MANPAGE [PROGRAM MANPAGE]...
# MANPAGE is the troff source (packaging/NAME.1); its options are those of its SYNOPSIS and
# OPTIONS sections (the others may name another program's).
set -u
completion=$1
shift
# shellcheck source=../scripts/lib/common.sh
source "$(dirname "$0")/../scripts/lib/common.sh"

# Long options named anywhere in a text, one a line, sorted.
options_in() { grep -oE -- '(^|[^A-Za-z0-9_-])--[a-z][a-z0-9-]*' | sed 's/^[^-]*//' | sort -u; }
# The SYNOPSIS and OPTIONS sections of a troff source as text: \- is a minus, font changes and
# zero-width marks go.
troff_options_text() {
  awk '/^\.SH /{keep = ($2 == "SYNOPSIS" || $2 == "OPTIONS")} keep' "$1" |
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\&//g'
}

while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  name=${program##*/}
  help=$("$program" --help 2>&1) || fail "$name --help exits non-zero"
  help_options=$(options_in <<<"$help")
  page_options=$(troff_options_text "$page" | options_in)
  [ -n "$help_options" ] || fail "$name --help names no options"
  missing=$(comm -23 <(echo "$help_options") <(echo "$page_options") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$name --help names options its man page does not: ${missing}(add them to ${page##*/})"
  extra=$(comm -13 <(echo "$help_options") <(echo "$page_options") | tr '\n' ' ')
  [ -z "$extra" ] || fail "${page##*/} names options $name --help does not: $extra"

  if command -v man >/dev/null; then
    rendered=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l <(sed 's/@PROJECT_VERSION@/0/' "$page") 2>&1 >/dev/null)
    [ -z "$rendered" ] || fail "${page##*/} renders with warnings: $rendered"
  fi

  if [ "$name" = veltrask-cli ] && [ -f /usr/share/bash-completion/bash_completion ]; then
    # The completion as bash runs it on TAB after "veltrask-cli --".
    offered=$(PATH="${program%/*}:$PATH" bash -c '
      source /usr/share/bash-completion/bash_completion
      source "$1"
      COMP_WORDS=(veltrask-cli --); COMP_CWORD=1; COMP_LINE="veltrask-cli --"; COMP_POINT=${#COMP_LINE}
      _veltrask_cli veltrask-cli -- veltrask-cli
      printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" | sort -u)
    missing=$(comm -23 <(echo "$help_options") <(echo "$offered") | tr '\n' ' ')
    [ -z "$missing" ] || fail "the bash completion does not offer $missing"
    ports=$(PATH="${program%/*}:$PATH" bash -c '
      source /usr/share/bash-completion/bash_completion
      source "$1"
      COMP_WORDS=(veltrask-cli --port ""); COMP_CWORD=2; COMP_LINE="veltrask-cli --port "; COMP_POINT=${#COMP_LINE}
      _veltrask_cli veltrask-cli "" --port
      echo "${COMPREPLY[*]}"' _ "$completion")
    [ "$ports" = "1 2 3 4 5 6 7 8 9" ] || fail "the bash completion offers \"$ports\" after --port"
  fi
done
tally "man pages test"
