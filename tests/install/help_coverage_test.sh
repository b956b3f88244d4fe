#!/bin/bash
# Every subcommand and option that `kinetor --help` and `kinetor COMMAND
# --help` list is described in the man page, under its own command, and is
# offered by the bash, zsh and fish completions: the help text is the one
# list, so a new option or command fails here until the others follow. The
# script language's page is referred to, and names only options there are.
# Usage: help_coverage_test.sh KINETOR SOURCE_DIR
set -u
kinetor=$1
source_dir=$2
man_page=$source_dir/docs/kinetor.1.scd
completions=$source_dir/completions
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

options_in() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }

# The man page's text for one command: from its "*kinetor COMMAND*" entry
# under COMMANDS (not its SYNOPSIS line) to the next command's entry or section.
man_block() {
  awk -v head="*kinetor $1*" '
    /^# COMMANDS/ { commands = 1; next }
    commands && index($0, head) == 1 { inside = 1; print; next }
    inside && (/^\*kinetor / || /^# /) { exit }
    inside { print }' "$man_page"
}

# What the bash completion offers for the words given (the last one being
# completed).
bash_offers() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kinetor; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completions/kinetor.bash" "$@"
}

fish_offers() {
  fish -c 'source $argv[1]; complete -C $argv[2]' "$completions/kinetor.fish" "$1" | cut -f1
}

help=$("$kinetor" --help) || fail "kinetor --help exits non-zero"
commands=$(printf '%s\n' "$help" | sed -n 's/^\(usage:\)\{0,1\}[[:space:]]*kinetor \([a-z][a-z0-9-]*\).*/\2/p' | sort -u)
top_options=$(printf '%s\n' "$help" | grep -E '^(usage:)?[[:space:]]*kinetor[[:space:]]+-' | options_in)
[ -n "$commands" ] || fail "no subcommand found in kinetor --help"
[ -n "$top_options" ] || fail "no option found in kinetor --help"

options_section=$(awk '/^# OPTIONS/ { inside = 1; next } inside && /^# / { exit } inside { print }' "$man_page")
for option in $top_options; do
  printf '%s\n' "$options_section" | grep -q -- "$option\([^a-z0-9-]\|$\)" ||
    fail "man page: OPTIONS does not describe $option"
  bash_offers kinetor "${option:0:3}" | grep -qx -- "$option" || fail "bash completion: no $option"
  fish_offers "kinetor ${option:0:3}" | grep -qx -- "$option" || fail "fish completion: no $option"
  grep -q -- "'$option:" "$completions/_kinetor" || fail "zsh completion: no $option"
done

for command in $commands; do
  grep -q "^\*kinetor $command\*" "$man_page" || fail "man page: no entry '*kinetor $command*' under COMMANDS"
  block=$(man_block "$command")
  bash_offers kinetor "" | grep -qx -- "$command" || fail "bash completion: no command $command"
  fish_offers "kinetor " | grep -qx -- "$command" || fail "fish completion: no command $command"
  grep -q "'$command:" "$completions/_kinetor" || fail "zsh completion: no command $command"

  command_help=$("$kinetor" "$command" --help) || fail "kinetor $command --help exits non-zero"
  options=$(printf '%s\n' "$command_help" | options_in)
  for option in $options; do
    printf '%s\n' "$block" | grep -q -- "$option\([^a-z0-9-]\|$\)" ||
      fail "man page: the entry of kinetor $command does not describe $option"
    bash_offers kinetor "$command" -- | grep -qx -- "$option" || fail "bash completion: no $option for $command"
    fish_offers "kinetor $command --" | grep -qx -- "$option" || fail "fish completion: no $option for $command"
    # zsh: the option's entry, OPTION[ or OPTION=[, sits in the command's case branch.
    awk -v c="    $command)" -v o="$option" '
      $0 == c { inside = 1; next }
      inside && /;;/ { exit }
      inside && (index($0, o "[") || index($0, o "=[")) { found = 1 }
      END { exit !found }' "$completions/_kinetor" || fail "zsh completion: no $option for $command"
  done
done

# The script language's page: kinetor(1) and the compile help point to it,
# and every option it names is one a command has.
script_page=$source_dir/docs/kinetor-script.5.scd
head -n 1 "$script_page" | grep -qx 'kinetor-script(5)' || fail "kinetor-script.5.scd is not the page kinetor-script(5)"
grep -q '\*kinetor-script\*(5)' "$man_page" || fail "man page: kinetor(1) does not refer to kinetor-script(5)"
"$kinetor" help compile | grep -q 'kinetor-script(5)' || fail "kinetor help compile does not name kinetor-script(5)"
all_options=$(for command in $commands; do "$kinetor" "$command" --help; done | options_in)
for option in $(options_in < "$script_page"); do
  printf '%s\n' "$all_options" | grep -qx -- "$option" || fail "kinetor-script(5) names $option, which no command has"
done

if [ "$failures" -eq 0 ]; then echo "help coverage: every command and option is documented and completed"; fi
[ "$failures" -eq 0 ]
