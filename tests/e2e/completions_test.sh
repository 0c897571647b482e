#!/usr/bin/env bash
# Drives the completions the build wrote (bash, zsh and fish) as a person pressing Tab would, in a
# folder with folders and files in it, and checks what each shell offers.
# Usage: completions_test.sh DOCS_DIR (the folder with velarin.bash, _velarin and velarin.fish).
# Exits 77 (skipped) when one of the shells is not installed; scripts/setup installs them.
set -uo pipefail
docs=$(cd "$1" && pwd)
for shell in bash zsh fish; do
  command -v "$shell" >/dev/null || { echo "$shell is not installed" >&2; exit 77; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/here/folder" "$scratch/here/other dir"
touch "$scratch/here/file.txt" "$scratch/here/fold.txt"
cd "$scratch/here" || exit 1

# Each prints what its shell offers for the command line "$1" (the cursor at its end), one per line,
# without quoting or a folder's trailing slash.
complete_bash() {
  bash --norc --noprofile -c '
    source "$1"
    read -ra COMP_WORDS <<< "$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); COMP_LINE=$2; COMP_POINT=${#2}
    complete -p velarin >/dev/null || exit 1
    _velarin velarin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    [ ${#COMPREPLY[@]} -gt 0 ] && printf "%s\n" "${COMPREPLY[@]}"' bash "$docs/velarin.bash" "$1"
}

# zsh completes only inside its line editor: one zsh on a pseudo-terminal (zpty) types each line and a
# Tab; every match the completion system adds is written to a file per line, and anything printed on
# standard error (such as an error of _arguments) too. compinit runs once for all lines.
zsh_lines=()
run_zsh() {
  mkdir -p "$scratch/zsh"
  zsh -f -c '
    zmodload zsh/zpty
    docs=$1 dir=$2; shift 2
    zpty z zsh -f -i
    zpty -w z "PS1=; bindkey -e; fpath=(${(q)docs} \$fpath); autoload -Uz compinit; compinit -u -D"
    zpty -w z "compadd() { if [[ \${@[1,(i)(-|--)]} == *-(O|A|D)\\ * ]]; then builtin compadd \"\$@\"; return; fi; local -a hits; builtin compadd -A hits \"\$@\"; print -rl -- \$hits >> ${(q)dir}/out; builtin compadd \"\$@\"; }"
    zpty -w z "velarin-done() { BUFFER=; : > ${(q)dir}/done; }; zle -N velarin-done; bindkey \"^X^D\" velarin-done"
    zpty -w z "zstyle \":completion:*\" menu no; LISTMAX=100000; exec 2>>${(q)dir}/out; : > ${(q)dir}/ready"
    for i in {1..1200}; do [[ -e $dir/ready ]] && break; sleep 0.1; done
    integer n=0
    for line in "$@"; do
      (( n++ ))
      rm -f $dir/done; : > $dir/out
      zpty -w -n z "$line"$'"'"'\t\C-x\C-d'"'"'
      for i in {1..600}; do [[ -e $dir/done ]] && break; sleep 0.1; done
      [[ -e $dir/done ]] || print "ZSH-DID-NOT-FINISH" >> $dir/out
      mv $dir/out $dir/$n
      while zpty -r -t z chunk; do :; done
    done
    zpty -d z' zsh "$docs" "$scratch/zsh" "${zsh_lines[@]}"
}
complete_zsh() {
  local i
  for i in "${!zsh_lines[@]}"; do
    if [ "${zsh_lines[$i]}" = "$1" ]; then cat "$scratch/zsh/$((i + 1))"; return; fi
  done
  echo "ZSH-DID-NOT-FINISH"
}

complete_fish() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$docs/velarin.fish" "$1" | cut -f1
}

failures=0
collecting=0
# check SHELL LINE "offered..." -- "not offered..."
check() {
  local shell=$1 line=$2
  shift 2
  if [ $collecting = 1 ]; then
    [ "$shell" = zsh ] && zsh_lines+=("$line")
    return
  fi
  local got
  got=$("complete_$shell" "$line" 2>&1 | sed -e 's#/$##' -e 's#\\##g' | sort -u)
  local want=1
  for word in "$@"; do
    if [ "$word" = -- ]; then want=0; continue; fi
    if grep -qxF -- "$word" <<< "$got"; then found=1; else found=0; fi
    if [ "$found" != "$want" ]; then
      echo "FAIL $shell '$line': '$word' $([ $want = 1 ] && echo "not offered" || echo "offered"); got:" >&2
      sed 's/^/    /' <<< "$got" >&2
      failures=$((failures + 1))
    fi
  done
  # Nothing a shell printed by way of an error.
  if grep -qiE 'doubled rest|error|ZSH-DID-NOT-FINISH|command not found' <<< "$got"; then
    echo "FAIL $shell '$line': the shell complained:" >&2
    sed 's/^/    /' <<< "$got" >&2
    failures=$((failures + 1))
  fi
}

types=(video image archive disk doc other)
cases() {
for shell in bash zsh fish; do
  check $shell "velarin " junk large dupes usage call -- folder file.txt
  # Options win once a dash is typed, even where the command takes categories.
  check $shell "velarin junk --" --clean --json --yes --trash --admin -- userCache trash file.txt
  check $shell "velarin junk " userCache trash savedState -- file.txt folder
  # Folder arguments offer folders only.
  check $shell "velarin large " folder "other dir" -- file.txt fold.txt
  check $shell "velarin large fo" folder -- fold.txt file.txt
  check $shell "velarin usage folder " "other dir" -- file.txt
  check $shell "velarin dupes --keep-in " folder "other dir" -- file.txt
  # A value with its own choices offers those and no file names.
  check $shell "velarin large --type " "${types[@]}" -- file.txt folder fold.txt
  check $shell "velarin large folder --type " "${types[@]}" -- file.txt folder
  check $shell "velarin dupes --delete " keep-newest keep-oldest -- file.txt folder
  # Free text (a size, a number, a method): nothing to pick from, least of all files.
  check $shell "velarin large --min " -- file.txt folder
  check $shell "velarin usage --depth " -- file.txt folder
  check $shell "velarin call " -- file.txt folder
  check $shell "velarin call homeDir " -- file.txt folder
  check $shell "velarin usage -" -d --depth -j --json -- file.txt
  check $shell "velarin large -" -n --limit --min --type -- file.txt
done
}
collecting=1 cases
collecting=0
run_zsh
cases

if [ $failures -gt 0 ]; then
  echo "$failures completion checks failed" >&2
  exit 1
fi
echo "completions: every check passed in bash, zsh and fish"
