#!/bin/bash
# The bash completion, sourced and asked as bash asks it; its commands and options are the
# tool's own, as its help lists them.
# Usage: completion_test.sh COMPLETION TOOL [EMULATOR]  (EMULATOR runs TOOL in a cross build)
set -u
# shellcheck source=/dev/null
. "$1"
tool=("$(realpath "$2")")
if [[ -n ${3:-} ]]; then tool=("$3" "${tool[@]}"); fi
failed=0

# The words completed for the command line "$@" (the last word is the one being typed).
complete_words() {
  COMP_WORDS=(bbsquote-tool "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _bbsquote_tool
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$want" ]]; then
    echo "FAIL: bbsquote-tool $*<TAB>: got '$got', want '$want'"
    failed=1
  fi
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/completion.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir boards
touch quotes.txt

expect "export " ex
expect "import init " i
expect "--directory " --d
expect "--directory --dry-run --from --help --list-all --raw --recursive --replace --skip-bad --skip-long --translit --unique --wait " import --
expect "--format " export --f
expect "fortune text " export --format ""
expect "A B C D E none " init --type ""
expect "quotes.txt " import q
expect "boards " -C b
expect "list " -C boards li
expect "--raw " -C boards list --r
expect "search " help se
expect "" add "some text" q
expect "" --wait ""
expect "list " --wait 10 li

# Every command and option the tool's help names, and no other.
commands=$("${tool[@]}" --help | awk '/^Subcommands:/ {on = 1; next} on && NF {print $1}' | sort |
  tr '\n' ' ')
expect "$commands" ""
for command in $commands; do
  options=$({ "${tool[@]}" "$command" --help; echo --help -C --directory --raw --wait; } |
    grep -o -- '--[a-z-]*' | sort -u | tr '\n' ' ')
  expect "$options" "$command" --
done
exit $failed
