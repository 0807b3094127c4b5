# bash completion for lumivane-cli
# Self-contained; uses bash-completion's _filedir for file names when it is loaded.

_lumivane_cli_files() {
  if declare -F _filedir >/dev/null; then
    _filedir
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

_lumivane_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W 'send get status help version' -- "$cur")
    return
  fi

  # "--ttl=1h" arrives as "--ttl" "=" "1h" while "=" is in COMP_WORDBREAKS.
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 2)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local names
  case ${COMP_WORDS[1]} in
  send) names='file format passphrase-file server short status ttl views' ;;
  get) names='o passphrase-file' ;;
  status) names='burn' ;;
  *) return ;;
  esac

  # The value of the option before the cursor; one dash or two name the same option.
  if [[ $prev == -?* ]]; then
    local opt=${prev#-}
    opt=${opt#-}
    if [[ " $names " == *" $opt "* ]]; then
      case $opt in
      file | o | passphrase-file) _lumivane_cli_files ;;
      ttl) mapfile -t COMPREPLY < <(compgen -W '15m 1h 24h 72h 168h' -- "$cur") ;;
      views) mapfile -t COMPREPLY < <(compgen -W '1 3 5' -- "$cur") ;;
      format) mapfile -t COMPREPLY < <(compgen -W 'plaintext json yaml go' -- "$cur") ;;
      server) ;;
      *) opt= ;; # a switch takes no value
      esac
      [[ -n $opt ]] && return
    fi
  fi

  # Nothing after "--" is an option.
  local i
  for ((i = 2; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && return
  done

  [[ -z $cur || $cur == -* ]] || return
  local dash=-- name words=()
  [[ $cur == -[!-]* ]] && dash=-
  for name in $names; do
    if [[ $dash == -- && $name == o && $cur != --* ]]; then
      words+=(-o)
    else
      words+=("$dash$name")
    fi
  done
  mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
}

complete -F _lumivane_cli lumivane-cli
