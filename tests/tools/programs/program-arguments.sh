#!/usr/bin/env bash
# Runs every program in BIN twice in an empty folder with a fresh home: "PROGRAM --help out" must
# end with 0 and print a usage line that names the program; "PROGRAM --no-such-option out" must end
# with another code and name the option in its error. Neither may write a file (not "out", nor
# anything in the folder or the home). Usage: program-arguments.sh BIN
set -u
bin=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Nothing may be written here: the working folder, the home and the folders the programs use.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
       XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run KIRU_VAZEZ_KITS=$work/home/kits \
       KIRU_VAZEZ_GROOVES=$work/home/grooves HALVEK_VAZEZ_CACHE=$work/home/cache \
       HALVEK_VAZEZ_APP_CONFIG=$work/home/app/config.xml KIRU_CONTENT_MANIFEST=http://127.0.0.1:9 \
       HALVEK_PROMO_URL=http://127.0.0.1:9
unset DISPLAY

written() { find "$work/cwd" "$HOME" "$XDG_RUNTIME_DIR" -mindepth 1 2>/dev/null | head -n 5; }

programs=0
for program in "$bin"/*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  programs=$((programs + 1))
  name=$(basename "$program")
  for case in help unknown; do
    rm -rf "$work/cwd" "$HOME" "$XDG_RUNTIME_DIR"
    mkdir -p "$work/cwd" "$HOME" "$XDG_RUNTIME_DIR"
    if [ "$case" = help ]; then option=--help; else option=--no-such-option; fi
    (cd "$work/cwd" && timeout 30 "$program" "$option" out >"$work/stdout" 2>"$work/stderr" </dev/null)
    code=$?
    if [ "$case" = help ]; then
      [ "$code" -eq 0 ] || fail "$name --help ended with $code"
      grep -q "^usage: $name\b" "$work/stdout" || fail "$name --help printed no usage: $(head -c 200 "$work/stdout")"
    else
      [ "$code" -ne 0 ] || fail "$name accepted --no-such-option"
      grep -q -- "--no-such-option" "$work/stderr" || fail "$name did not name the unknown option: $(head -c 200 "$work/stderr")"
    fi
    left=$(written)
    [ -z "$left" ] || fail "$name $option wrote: $left"
  done
done
[ "$programs" -ge 15 ] || fail "only $programs programs in $bin"
[ $failures -eq 0 ] && echo "program arguments: $programs programs checked"
exit $failures
