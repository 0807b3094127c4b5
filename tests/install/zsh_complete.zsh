#!/usr/bin/env zsh
# zsh_complete.zsh FUNCTION_DIR LINE...
#   Types each LINE into an interactive zsh that has loaded the completion functions of
#   FUNCTION_DIR, presses Tab, and prints what the completion offered: one line per LINE, the
#   candidates sorted and blank-separated, each exactly as zsh would insert it.
emulate -L zsh
zmodload zsh/zpty || exit 1
fdir=$1
shift

zpty shell zsh -f -i || exit 1
# compadd records every candidate that matches the word under the cursor.
zpty -w shell "PS1=; fpath=(${(q)fdir} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w shell 'compprefuncs=(record); record() { compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits; builtin compadd -A hits "$@"; local ret=$?
  (( $#hits )) && print -rl -- "" "HIT:"${^hits}
  builtin compadd "$@"; return ret; }; }'
zpty -w shell 'print -r -- RE""ADY'
zpty -r shell out '*READY*' || exit 1

local line hits
for line in "$@"; do
  # Tab completes; Ctrl-U then clears the line and the marker shows the completion is over.
  zpty -w -n shell "$line"$'\t'$'\C-u'
  zpty -w shell 'print -r -- DO""NE'
  zpty -r shell out '*DONE*' || exit 1
  hits=(${(f)"$(print -r -- ${out//$'\r'/} | grep -ao 'HIT:[^[:cntrl:]]*')"})
  hits=(${(ou)${hits#HIT:}})
  print -r -- $hits
done
zpty -d shell
