#!/bin/zsh -f
# Prints the matches zsh's completion offers for LINE typed in FOLDER, one a
# line: an interactive zsh on a pseudo-terminal gets LINE and a Tab, and a
# compadd wrapper writes down what each call adds.
# Usage: zsh_complete.zsh COMPLETIONS_DIR FOLDER LINE
zmodload zsh/zpty
completions=$1 folder=$2 line=$3
work=$(mktemp -d)
matches=$work/matches
zpty shell 'zsh -f -i'
zpty -w shell "fpath=(${(q)completions} \$fpath); autoload -U compinit; compinit -u -d $work/dump; cd ${(q)folder}"
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a added; builtin compadd -A added "$@"; print -rl -- $added >> '$matches'; builtin compadd "$@"; }'
zpty -w shell "print ready > $work/ready"
for i in {1..100}; do [[ -e $work/ready ]] && break; sleep 0.1; done
zpty -w -n shell "$line"$'\t'
for i in {1..100}; do [[ -s $matches ]] && break; sleep 0.1; done
# Every call of one completion comes within the same widget run.
sleep 0.3
zpty -d shell
[[ -e $matches ]] && sort -u $matches
rm -rf $work
