#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user gets from it.
#   install_test.sh layout     BUILD_DIR VERSION
#     files in place, the manual page renders without warnings and lists every option with its
#     help text, bash and zsh completion offer commands, options and files,
#     the installed binary answers `version`
#   install_test.sh round-trip BUILD_DIR VERSION
#     the installed binary carries a secret through the installed lumivane-dev-service
#   install_test.sh incomplete BUILD_DIR VERSION
#     with the manual page not built, the install stops before it copies anything; building
#     the program builds it again; the installed programs are stripped
set -euo pipefail

part=$1 build=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
service_pid=
cleanup() {
  if [[ -n $service_pid ]]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
install_into() {
  cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" 2>&1
}
if [[ $part != incomplete ]]; then
  install_into || {
    cat "$work/install.log" >&2
    fail "cmake --install"
  }
fi
cli=$prefix/bin/lumivane-cli
page=$prefix/share/man/man1/lumivane-cli.1.gz
bash_completion=$prefix/share/bash-completion/completions/lumivane-cli

check_files() {
  local f
  for f in bin/lumivane-cli bin/lumivane-dev-service share/man/man1/lumivane-cli.1.gz \
    share/bash-completion/completions/lumivane-cli share/zsh/site-functions/_lumivane-cli \
    share/doc/lumivane-cli/copyright share/doc/lumivane-cli/changelog.gz; do
    [[ -f $prefix/$f ]] || fail "not installed: $f"
  done
  for f in lumivane-cli lumivane-dev-service; do
    [[ -x $prefix/bin/$f ]] || fail "bin/$f is not executable"
  done
}

# The option listing of the installed binary, one "NAME<tab>HELP" line per option: what the
# manual page and the completions must agree with.
listed_options() {
  local listing status=0
  listing=$("$cli" "$1" -h 2>&1 >/dev/null) || status=$?
  [[ $status == 0 ]] || fail "$1 -h exited $status"
  awk '/^  -/ { name = substr($1, 2); next }
       /^    \t/ && name != "" { sub(/^    \t/, ""); print name "\t" $0; name = "" }' <<<"$listing"
}

# The options that bash completion offers after "--": "-o" keeps its one dash.
dashed_options() {
  listed_options "$1" | cut -f1 | sed 's/^o$/-o/; s/^[^-]/--&/' | sort | tr '\n' ' ' | sed 's/ $//'
}

# The options that zsh completion offers after "--".
two_dashes() {
  listed_options "$1" | cut -f1 | sed 's/^/--/' | sort | tr '\n' ' ' | sed 's/ $//'
}

# The folder in which both completions are asked for file names.
make_completion_files() {
  mkdir -p "$work/files/notes.d"
  : >"$work/files/secret.txt"
  : >"$work/files/pass.txt"
}

check_manual_page() {
  local warnings
  warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man -l warns:"$'\n'"$warnings"
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [[ -z $warnings ]] || fail "groff warns:"$'\n'"$warnings"

  local text
  text=$(MANROFFSEQ='' MANWIDTH=80 man -l "$page" 2>/dev/null)
  [[ $text != *@*@* ]] || fail "unfilled placeholder in the manual page"
  local line
  while IFS= read -r line; do
    ((${#line} <= 80)) || fail "the manual page is wider than 80 columns: $line"
  done <<<"$text"
  [[ $text == *"lumivane-cli $version"* ]] || fail "the manual page does not carry version $version"
  # In the C locale groff writes a character it has no ASCII form for as "<name>" (<micro>),
  # and an em dash as "--", which reads as an option.
  local ascii
  ascii=$(LANG=C LC_ALL=C MANROFFSEQ='' MANWIDTH=80 man -l "$page" 2>/dev/null)
  ! grep -nE '<[a-z]+>| -- ' <<<"$ascii" || fail "the manual page has no plain ASCII form there"
  local section word
  for section in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS ENVIRONMENT "EXIT STATUS" FILES \
    SECURITY EXAMPLES; do
    grep -qx "$section" <<<"$text" || fail "the manual page has no section $section"
  done
  for word in LUMIVANE_SERVER LUMIVANE_PASSPHRASE lumivane-file 0600; do
    grep -qe "$word" <<<"$text" || fail "the manual page does not mention $word"
  done

  # Every option of every command, under that command's heading and with its help text.
  local command name help entries options
  for command in send get status; do
    options=$(listed_options "$command")
    [[ -n $options ]] || fail "$command -h lists no options"
    entries=$(awk -v heading="   $command" '
      /^[A-Z]/ { options = ($0 == "OPTIONS"); inside = 0; next }
      options && /^   [a-z]+$/ { inside = ($0 == heading); next }
      inside' <<<"$text")
    [[ -n $entries ]] || fail "the manual page has no options heading for $command"
    while IFS=$'\t' read -r name help; do
      grep -qE -- "^ {7}--?$name( |\$)" <<<"$entries" ||
        fail "the manual page lacks -$name under $command"
      tr -s ' \n' ' ' <<<"$entries" | grep -qiF -- "$help" ||
        fail "the manual page lacks the help text of $command -$name: $help"
    done <<<"$options"
  done
}

# Completes the words in bash as the shell would, with the cursor on the last word, and prints
# COMPREPLY one entry a line.
complete_words() {
  (cd "$work/files" && bash --norc --noprofile -c '
    source "$1"
    shift
    complete -p lumivane-cli >/dev/null || exit 1
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    _lumivane_cli lumivane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' completion "$bash_completion" "$@")
}

check_bash_completion() {
  local send_options get_options status_options
  send_options=$(dashed_options send)
  get_options=$(dashed_options get)
  status_options=$(dashed_options status)
  # Each case: the expected candidates (sorted, blank-separated), then the words on the line.
  local cases=(
    "get help send status version|lumivane-cli|"
    "send status|lumivane-cli|s"
    "$send_options|lumivane-cli|send|"
    "$send_options|lumivane-cli|send|--"
    "-server -short -status|lumivane-cli|send|-s"
    "--file --format|lumivane-cli|send|--short|--f"
    "$get_options|lumivane-cli|get|"
    "$get_options|lumivane-cli|get|https://example.org/s#k|"
    "$status_options|lumivane-cli|status|--"
    "$status_options|lumivane-cli|status|-"
    "secret.txt|lumivane-cli|send|--file|se"
    "secret.txt|lumivane-cli|send|-file|se"
    "notes.d pass.txt secret.txt|lumivane-cli|get|-o|"
    "pass.txt|lumivane-cli|get|LINK|--passphrase-file|=|pa"
    "15m 168h 1h 24h 72h|lumivane-cli|send|--ttl|"
    "1 3 5|lumivane-cli|send|-views|="
    # after "--" nothing is an option; a switch takes no value; the server is free text
    "|lumivane-cli|send|--|--"
    "$send_options|lumivane-cli|send|--short|"
    "|lumivane-cli|send|--server|"
    "|lumivane-cli|version|"
  )
  local c expected words got
  for c in "${cases[@]}"; do
    expected=${c%%|lumivane-cli|*}
    IFS='|' read -r -a words <<<"lumivane-cli|${c#*|lumivane-cli|}"
    # "read" drops an empty last field: the cursor then stands on an empty word.
    [[ $c == *'|' ]] && words+=("")
    got=$(complete_words "${words[@]}" | sort | tr '\n' ' ') ||
      fail "bash could not complete '${words[*]}'"
    got=${got% }
    [[ $got == "$expected" ]] || fail "completing '${words[*]}': got '$got', want '$expected'"
  done
}

# Debian's bash-completion loads the file on first use, from the folders that README names:
# below ~/.local/share, and below each folder of XDG_DATA_DIRS for any other prefix.
check_bash_completion_loads() {
  local loader=/usr/share/bash-completion/bash_completion
  [[ -f $loader ]] || fail "bash-completion is not installed"
  local user_dir=$work/home/.local/share/bash-completion/completions
  mkdir -p "$work/empty-home" "$user_dir"
  cp "$bash_completion" "$user_dir/"
  local setting
  for setting in "HOME=$work/empty-home XDG_DATA_DIRS=$prefix/share:/usr/local/share:/usr/share" \
    "HOME=$work/home"; do
    # shellcheck disable=SC2086 # the setting is split into its assignments
    env -u XDG_DATA_HOME -u BASH_COMPLETION_USER_DIR -u XDG_DATA_DIRS $setting \
      bash --norc --noprofile -c 'source "$1" && __load_completion lumivane-cli &&
        [[ $(complete -p lumivane-cli) == "complete -F _lumivane_cli lumivane-cli" ]]' \
      load "$loader" >/dev/null 2>&1 ||
      fail "bash-completion does not load the completion with $setting"
  done
}

# Each case: the expected candidates, then the line typed before Tab; files come from $work/files.
check_zsh_completion() {
  local cases=(
    "get help send status version|lumivane-cli "
    "$(two_dashes send)|lumivane-cli send --"
    "--file --format|lumivane-cli send --short --f"
    "$(two_dashes get)|lumivane-cli get https://example.org/s#k --"
    "$(two_dashes status)|lumivane-cli status --"
    "notes.d pass.txt secret.txt|lumivane-cli send --file "
    "notes.d pass.txt secret.txt|lumivane-cli get LINK -o "
    "pass.txt|lumivane-cli get --passphrase-file=pa"
    "15m 168h 1h 24h 72h|lumivane-cli send -ttl "
    "1 3 5|lumivane-cli send --views="
  )
  local lines=() c i
  for c in "${cases[@]}"; do lines+=("${c#*|}"); done
  local out got
  out=$(cd "$work/files" &&
    timeout 60 zsh -f "$here/zsh_complete.zsh" "$prefix/share/zsh/site-functions" "${lines[@]}") ||
    fail "zsh could not complete"
  mapfile -t got <<<"$out"
  for i in "${!cases[@]}"; do
    [[ ${got[i]-} == "${cases[i]%%|*}" ]] ||
      fail "zsh completing '${lines[i]}': got '${got[i]-}', want '${cases[i]%%|*}'"
  done
}

check_version() {
  local status=0
  "$cli" version >"$work/version.out" 2>"$work/version.err" || status=$?
  [[ $status == 0 ]] || fail "version exited $status: $(cat "$work/version.err")"
  printf '%s\n' "$version" | cmp -s - "$work/version.out" ||
    fail "version printed '$(cat "$work/version.out")', want '$version'"
}

start_service() {
  # Under timeout the service stops by itself even if this script is killed before its trap runs;
  # timeout passes the SIGTERM of the cleanup on to it.
  timeout 100 "$prefix/bin/lumivane-dev-service" >"$work/service.out" 2>"$work/service.err" &
  service_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ $(wc -l <"$work/service.out") -ge 1 ]] && break
    kill -0 "$service_pid" 2>/dev/null || fail "lumivane-dev-service stopped: $(cat "$work/service.err")"
    sleep 0.1
  done
  origin=$(head -n 1 "$work/service.out")
  [[ $origin =~ ^http://127\.0\.0\.1:[0-9]+$ ]] || fail "lumivane-dev-service printed '$origin'"
}

# Runs the installed binary with "$@", stdin from $input; sets $status.
run_cli() {
  status=0
  "$cli" "$@" <"$input" >"$work/out" 2>"$work/err" || status=$?
}

check_round_trip() {
  start_service
  input=$work/secret
  printf 'secret' >"$input"

  run_cli send --server "$origin"
  [[ $status == 0 ]] || fail "send exited $status: $(cat "$work/err")"
  local link
  link=$(cat "$work/out")
  [[ $link == "$origin/s#"* ]] || fail "send printed '$link'"
  grep -q '^opens 1 time(s), expires ' "$work/err" || fail "send reported '$(cat "$work/err")'"

  input=/dev/null
  run_cli get "$link"
  [[ $status == 0 ]] || fail "get exited $status: $(cat "$work/err")"
  cmp -s "$work/secret" "$work/out" || fail "get printed '$(cat -A "$work/out")', want 'secret'"
  printf 'deleted from the server\n' | cmp -s - "$work/err" || fail "get reported '$(cat "$work/err")'"

  run_cli get "$link"
  [[ $status == 1 ]] || fail "a second get exited $status"
  printf 'lumivane-cli: not found or already viewed\n' | cmp -s - "$work/err" ||
    fail "a second get reported '$(cat "$work/err")'"
}

# As after a build of the two programs alone, before the manual page target existed in it.
check_incomplete_install() {
  local built_page=$build/docs/lumivane-cli.1.gz
  [[ -f $built_page ]] || fail "the build has no manual page to start from"
  rm "$built_page"
  if install_into; then
    fail "cmake --install succeeded without the manual page"
  fi
  # CMake wraps its messages.
  tr -s ' \n' ' ' <"$work/install.log" |
    grep -qF "not built yet: $built_page; build first: cmake --build $build" ||
    fail "cmake --install said: $(cat "$work/install.log")"
  [[ ! -e $prefix ]] || fail "a failed install left: $(cd "$prefix" && find . -type f)"

  cmake --build "$build" --target lumivane-cli >"$work/build.log" 2>&1 ||
    fail "cmake --build --target lumivane-cli: $(cat "$work/build.log")"
  [[ -f $built_page ]] || fail "building lumivane-cli did not build the manual page"
  install_into || fail "cmake --install after the build: $(cat "$work/install.log")"
  local f
  for f in lumivane-cli lumivane-dev-service; do
    readelf -S "$prefix/bin/$f" | grep -q '\.symtab' && fail "bin/$f is not stripped"
  done
  return 0
}

case $part in
incomplete)
  check_incomplete_install
  ;;
layout)
  check_files
  check_manual_page
  make_completion_files
  check_bash_completion
  check_bash_completion_loads
  check_zsh_completion
  check_version
  ;;
round-trip)
  check_round_trip
  ;;
*) fail "unknown part $part" ;;
esac
echo "PASS: $part"
