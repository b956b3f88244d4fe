#!/bin/bash
# The completions offer, for each command's operands, the files it reads by
# extension in any letter case, and folders; zsh's is run on a pseudo-terminal
# after compinit has found it.
# Usage: completions_test.sh SOURCE_DIR
set -u
export LC_ALL=C
completions=$(cd "$1" && pwd)/completions
zsh_complete=$(cd "$1" && pwd)/tests/install/zsh_complete.zsh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir Scenes old.kx
touch WALK.KXS run.kxs Mixed.Kxs WALK.KX tiles.kx SKY.SCI sky.png notes.txt kxs
failures=0

check() {  # what, expected, actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]"
    failures=$((failures + 1))
  fi
}

bash_offers() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _kinetor
           printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completions/kinetor.bash" "$@"
}

fish_offers() {
  fish -c 'source $argv[1]; complete -C $argv[2]' "$completions/kinetor.fish" "$1" | cut -f1 | sort | tr '\n' ' '
}

# Folders come back with their slash from fish, and bash adds it itself.
check "bash: scripts" "Mixed.Kxs Scenes WALK.KXS old.kx run.kxs " "$(bash_offers kinetor compile "")"
check "bash: KX files" "Scenes WALK.KX old.kx tiles.kx " "$(bash_offers kinetor info "")"
check "bash: KX and screen files" "SKY.SCI Scenes WALK.KX old.kx tiles.kx " "$(bash_offers kinetor export --palette "")"
check "bash: prefix" "WALK.KX " "$(bash_offers kinetor info W)"
check "bash: languages" "en it " "$(bash_offers kinetor compile --lang "")"
check "bash: a value after =" "always auto never " "$(bash_offers kinetor compile --color =)"
check "bash: a value begun after =" "always auto " "$(bash_offers kinetor compile --color = a)"
check "bash: a file after =" "Mixed.Kxs SKY.SCI Scenes WALK.KXS old.kx run.kxs " "$(bash_offers kinetor import --output = "")"
check "bash: graphics" "auto kitty sixel symbols " "$(bash_offers kinetor play --graphics "")"
check "bash: commands" "compile " "$(bash_offers kinetor co)"
check "bash: help takes a command" "compile export import info play watch " "$(bash_offers kinetor help "")"
check "bash: case left as it was" "shopt -u nocasematch" \
  "$(bash -c 'source "$1"; COMP_WORDS=(kinetor info ""); COMP_CWORD=2; _kinetor; shopt -p nocasematch' _ "$completions/kinetor.bash")"
check "bash: registered" "complete -o filenames -F _kinetor kinetor" \
  "$(bash -c 'source "$1"; complete -p kinetor' _ "$completions/kinetor.bash")"

check "fish: scripts" "Mixed.Kxs Scenes/ WALK.KXS old.kx/ run.kxs " "$(fish_offers "kinetor compile ")"
check "fish: KX files" "Scenes/ WALK.KX old.kx/ tiles.kx " "$(fish_offers "kinetor info --json ")"
check "fish: KX and screen files" "SKY.SCI Scenes/ WALK.KX old.kx/ tiles.kx " "$(fish_offers "kinetor export ")"
check "fish: languages" "en it " "$(fish_offers "kinetor compile --lang ")"
check "fish: help takes a command" "compile export import info play watch " "$(fish_offers "kinetor help ")"

zsh_offers() { zsh -f "$zsh_complete" "$completions" "$work" "$1" | sort | tr '\n' ' '; }
# Directories come without their slash from the compadd calls.
check "zsh: scripts" "Mixed.Kxs Scenes WALK.KXS old.kx run.kxs " "$(zsh_offers "kinetor compile ")"
check "zsh: KX files" "Scenes WALK.KX old.kx tiles.kx " "$(zsh_offers "kinetor info --brief ")"
check "zsh: KX and screen files" "SKY.SCI Scenes WALK.KX old.kx tiles.kx " "$(zsh_offers "kinetor export ")"
check "zsh: the folder after the file" "Scenes old.kx " "$(zsh_offers "kinetor export WALK.KX ")"
check "zsh: languages" "en it " "$(zsh_offers "kinetor compile --lang ")"
check "zsh: help takes a command" "compile export import info play watch " "$(zsh_offers "kinetor help ")"

mkdir fpath && cp "$completions/_kinetor" fpath/
check "zsh: compinit finds it" "_kinetor" \
  "$(zsh -f -c 'fpath=(fpath $fpath); autoload -U compinit; compinit -u -d zcompdump; print -r -- $_comps[kinetor]')"
zsh -f -n "$completions/_kinetor" || { echo "FAIL: zsh: _kinetor does not parse"; failures=$((failures + 1)); }

if [ "$failures" -eq 0 ]; then echo "completions: every case offered as expected"; fi
[ "$failures" -eq 0 ]
