#!/usr/bin/env bash
# The program's window follows the display's scale: on a virtual desktop that announces a scaling
# factor of 2 the window covers twice the pixels in each direction that it covers at 1, and draws
# (it is not an empty frame of that size). Fresh home, no kit, no audio server.
# Usage: display-scale.sh PROGRAM SCREENSHOT_SCRIPT
set -u
program=$1
screenshot=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
       XDG_DATA_HOME=$work/home/.local/share KIRU_VAZEZ_KITS=$work/kits KIRU_VAZEZ_GROOVES=$work/grooves \
       HALVEK_VAZEZ_CACHE=$work/cache HALVEK_VAZEZ_APP_CONFIG=$work/app/config.xml
mkdir -p "$HOME" "$KIRU_VAZEZ_KITS"

area() { # scale -> "WxH" of what was drawn on the otherwise black screen
  bash "$screenshot" "$1" "$work/scale$1.png" --wait 5 -- "$program" --fresh-state >/dev/null || return 1
  convert "$work/scale$1.png" -trim -format '%wx%h' info:
}
one=$(area 1) || { echo "FAIL: no screenshot at scale 1"; exit 1; }
two=$(area 2) || { echo "FAIL: no screenshot at scale 2"; exit 1; }
echo "drawn at scale 1: $one, at scale 2: $two"
w1=${one%x*} h1=${one#*x} w2=${two%x*} h2=${two#*x}
if [ "$w1" -lt 200 ] || [ "$h1" -lt 100 ]; then echo "FAIL: the window at scale 1 is $one"; exit 1; fi
if [ "$w2" -ne $((2 * w1)) ] || [ "$h2" -ne $((2 * h1)) ]; then echo "FAIL: scale 2 gives $two, not twice $one"; exit 1; fi
# More than one colour in the window: the page drew its text, not only its background.
colours=$(convert "$work/scale2.png" -trim -unique-colors -format '%w' info:)
[ "$colours" -gt 2 ] || { echo "FAIL: the window at scale 2 holds $colours colours"; exit 1; }
echo "ok"
