# bash completion for labelctl: commands, options, printer names of the list and the field
# names of the printer's parameter form (asked of "labelctl __complete", which sends nothing).
_labelctl() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi
  local prog=${words[0]}
  local -a typed=("${words[@]:1:cword-1}")
  # The data folder given so far, so that the candidates come from the same printer list.
  local -a files=()
  local i
  for ((i = 0; i < ${#typed[@]}; i++)); do
    [[ ${typed[i]} == --files ]] && files=(--files "${typed[i+1]}")
    [[ ${typed[i]} == --files=* ]] && files=("${typed[i]}")
  done
  case $prev in
    --printer)
      local IFS=$'\n'
      COMPREPLY=($(compgen -W "$("$prog" __complete printers "${files[@]}" 2>/dev/null)" -- "$cur"))
      return ;;
    --files | --file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --pace) COMPREPLY=($(compgen -W "ack fixed" -- "$cur")); return ;;
    --model | --port | --timeout | --text | --read | --width | --height | --charset | --factor | --max-width | --language | --name | --id | --memory | --subnet)
      return ;;
  esac
  # The command: the first word that is neither an option nor an option's value.
  local command="" skip=""
  for word in "${typed[@]}"; do
    if [[ -n $skip ]]; then skip=""; continue; fi
    case $word in
      --printer | --model | --port | --files | --timeout | --text | --read | --width | --height | --charset | --factor | --max-width | --language | --pace | --file) skip=1 ;;
      -*) ;;
      *) command=$word; break ;;
    esac
  done
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$("$prog" __complete options "$command" "${files[@]}" 2>/dev/null)" -- "$cur"))
  elif [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$("$prog" __complete commands "${files[@]}" 2>/dev/null)" -- "$cur"))
  elif [[ $command == params && ${typed[*]} == *" set"* ]]; then
    local IFS=$'\n'
    COMPREPLY=($(compgen -S = -W "$("$prog" __complete fields "${typed[@]}" 2>/dev/null)" -- "$cur"))
    compopt -o nospace 2>/dev/null
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _labelctl labelctl
