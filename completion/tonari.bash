# Bash completion for tonarix and tonalog.
#
# Installed as /usr/share/bash-completion/completions/tonarix and .../tonalog,
# where bash-completion loads it the first time either program's arguments are
# completed. From the source tree: `source completion/tonari.bash`. It uses
# bash-completion's helpers where they are loaded (quoted names, `~`, names
# with a colon) and plain bash otherwise.
#
#   tonarix ORIGINAL NEW [0|1]     tonalog [SCAN 1|2]
#   either program: --help or --version, alone

# Image names: PCX files and DCX faxes (.pcx, .PCX, .dcx, .DCX) and folders
# to walk into; where the
# word matches none of them, any file, since the names may be given without
# their extension.
_tonari_images() {
  if declare -F _filedir >/dev/null; then
    # An extended pattern: bash-completion adds its upper-case form.
    _filedir '@(pcx|dcx)'
    ((${#COMPREPLY[@]})) || _filedir
    return
  fi
  # Plain bash: compgen takes the word as it stands, so its quoting and
  # backslashes come off first.
  local word=$cur plain= i
  case $word in
    [\'\"]*) plain=${word:1} ;;
    *)
      for ((i = 0; i < ${#word}; i++)); do
        [[ ${word:i:1} == \\ ]] && ((i++))
        plain+=${word:i:1}
      done
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -f -X '!*.pcx' -- "$plain"; compgen -f -X '!*.PCX' -- "$plain"
    compgen -f -X '!*.dcx' -- "$plain"; compgen -f -X '!*.DCX' -- "$plain"; compgen -d -- "$plain")
  ((${#COMPREPLY[@]})) || mapfile -t COMPREPLY < <(compgen -f -- "$plain")
  compopt -o filenames 2>/dev/null
}

# Completes the argument at position cword of a program whose command line
# is "IMAGE ... SWITCH": image names up to the switch's position, then the
# switch's values. --help and --version stand alone as the first argument.
_tonari_arguments() {
  local switch_at=$1 switch_values=$2
  if ((cword == 1)) && [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W '--help --version' -- "$cur")
    return
  fi
  case ${words[1]} in
    -h | --help | --version) ((cword == 1)) || return ;;
  esac
  if ((cword < switch_at)); then
    _tonari_images
  elif ((cword == switch_at)); then
    mapfile -t COMPREPLY < <(compgen -W "$switch_values" -- "$cur")
  fi
}

_tonari_complete() {
  local cur prev words cword
  COMPREPLY=()
  if declare -F _init_completion >/dev/null; then
    _init_completion -n : || return
  else
    cur=${COMP_WORDS[COMP_CWORD]} words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
  fi
  case ${1##*/} in
    tonarix) _tonari_arguments 3 '0 1' ;;
    tonalog) _tonari_arguments 2 '1 2' ;;
  esac
  if declare -F __ltrim_colon_completions >/dev/null; then
    __ltrim_colon_completions "$cur"
  fi
}

complete -F _tonari_complete tonarix tonalog
