# bash completion for kinetor: subcommands, their options, and for operands
# the files a subcommand reads (by extension, in any letter case) and folders.

# Adds to COMPREPLY the folders and the files with one of the extensions
# ($2...) that start with $1.
_kinetor_files() {
  local cur=$1 candidate extension restore
  shift
  restore=$(shopt -p nocasematch)
  shopt -s nocasematch
  local -a candidates
  mapfile -t candidates < <(compgen -f -- "$cur")
  for candidate in "${candidates[@]}"; do
    if [[ -d $candidate ]]; then
      COMPREPLY+=("$candidate")
      continue
    fi
    for extension in "$@"; do
      if [[ $candidate == *."$extension" ]]; then
        COMPREPLY+=("$candidate")
        break
      fi
    done
  done
  $restore
}

# Sets COMPREPLY to the words of $1 that start with $2.
_kinetor_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_kinetor() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  # bash makes the '=' of `--name=VALUE` a word of its own: the value
  # completes as it does after `--name VALUE`.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 2)); then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi
  local commands="compile info import export play watch"
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    _kinetor_words "$commands help --help --version" "$cur"
    return
  fi

  local options extensions
  case ${COMP_WORDS[1]} in
    compile)
      options="--lang --author --color --output --deps --werror --help"
      extensions="kxs"
      case $prev in
        --lang)
          _kinetor_words "en it" "$cur"
          return
          ;;
        --color)
          _kinetor_words "auto always never" "$cur"
          return
          ;;
        --author) return ;;
        -o | --output | --deps)
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          return
          ;;
      esac
      ;;
    watch)
      options="--lang --author --color --werror --deps --play --help"
      extensions="kxs"
      case $prev in
        --lang)
          _kinetor_words "en it" "$cur"
          return
          ;;
        --color)
          _kinetor_words "auto always never" "$cur"
          return
          ;;
        --author) return ;;
        --deps)
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          return
          ;;
      esac
      ;;
    info)
      options="--json --brief --timeline --fps --tick --help"
      extensions="kx"
      case $prev in
        --fps | --tick) return ;;
      esac
      ;;
    import)
      options="--output -o --format --palette --dither --fps --tick --delay --resize --sheet --cell --frames --sheet-data --title --jobs --quiet -q --help"
      extensions="png gif"
      case $prev in
        --format)
          _kinetor_words "large medium small" "$cur"
          return
          ;;
        --dither)
          _kinetor_words "none ordered diffusion" "$cur"
          return
          ;;
        --output | -o)
          # shellcheck disable=SC2086
          _kinetor_files "$cur" sci kxs
          return
          ;;
        --palette)
          _kinetor_files "$cur" sci png gpl
          return
          ;;
        --sheet-data)
          _kinetor_files "$cur" json
          return
          ;;
        --fps | --tick | --delay | --sheet | --cell | --frames | --title | --jobs) return ;;
      esac
      ;;
    export)
      options="--script --palette --gif --frames --fps --tick --scale --loop --max-frames --jobs --output --quiet --help"
      extensions="kx sci"
      case $prev in
        --fps | --tick | --scale | --max-frames | --jobs) return ;;
        -o | --output)
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          return
          ;;
      esac
      ;;
    help)
      ((COMP_CWORD == 2)) && _kinetor_words "$commands" "$cur"
      return
      ;;
    play)
      options="--fps --tick --loop --exit-at-end --graphics --scale --frame --help"
      extensions="kx kxs"
      case $prev in
        --graphics)
          _kinetor_words "auto symbols sixel kitty" "$cur"
          return
          ;;
        --scale)
          _kinetor_words "fit" "$cur"
          return
          ;;
        --fps | --tick | --frame) return ;;
      esac
      ;;
    *) return ;;
  esac

  if [[ $cur == -* ]]; then
    _kinetor_words "$options" "$cur"
    return
  fi
  # shellcheck disable=SC2086 # one extension a word
  _kinetor_files "$cur" $extensions
}

complete -o filenames -F _kinetor kinetor
