#!/usr/bin/env bash
# The window opens inside the display's work area on a small screen: a 1024x600 desktop whose top
# 40 pixels a panel takes (a work area of 1024x560 from y=40), once with a fresh home and no kit
# (the content without a skin) and once with the demo kit installed as the product kit TeskGroove
# (its skin scaled down to fit). No audio server.
# Usage: window-fits.sh PROGRAM RENDER_DEMO
set -u
program=$1
render_demo=$2
width=1024 height=600 top=40
work=$(mktemp -d)
source "$(dirname "$0")/processes.sh"
trap 'stop_all; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$render_demo" "$work/demo" --name TeskGroove >/dev/null || { echo "FAIL: render-demo"; exit 1; }

run_case() { # name, with kit (0 or 1)
  local name=$1 kit=$2 home=$work/$1
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
         XDG_RUNTIME_DIR=$home/run KIRU_VAZEZ_KITS=$home/kits HALVEK_VAZEZ_CACHE=$home/cache \
         HALVEK_VAZEZ_APP_CONFIG=$home/app/config.xml KIRU_CONTENT_MANIFEST=http://127.0.0.1:9 \
         HALVEK_PROMO_URL=http://127.0.0.1:9
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$KIRU_VAZEZ_KITS"
  chmod 700 "$XDG_RUNTIME_DIR"
  if [ "$kit" = 1 ]; then
    cp -r "$work/demo/kit" "$KIRU_VAZEZ_KITS/TeskGroove"
    mv "$KIRU_VAZEZ_KITS/TeskGroove/kit.json" "$KIRU_VAZEZ_KITS/TeskGroove/TeskGroove.json"
  fi
  exec 3>"$work/display-$name"
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" +extension RANDR -noreset -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display-$name" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n1 "$work/display-$name")
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0,$top,$width,$((height - top))"
  "$program" >"$work/program-$name.log" 2>&1 &
  pids+=($!)
  if [ "$kit" = 1 ]; then
    local loaded=0
    for _ in $(seq 600); do
      find "$HOME" -name diagnostics.log -exec grep -q "kit loaded:" {} + 2>/dev/null && { loaded=1; break; }
      sleep 0.1
    done
    [ $loaded -eq 1 ] || { fail "$name: no kit loaded within 60 s"; stop_all; return; }
  fi
  sleep 3 # the window takes the skin's size once the skin is shown
  local window="" X Y WIDTH HEIGHT
  for id in $(xdotool search --name "Kiru Vazez"); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -gt 300 ] && { window=$id; break; }
  done
  if [ -z "$window" ]; then
    fail "$name: no window named Kiru Vazez"
  else
    echo "$name: window ${WIDTH}x${HEIGHT} at $X,$Y in the work area ${width}x$((height - top)) at 0,$top"
    if [ "$X" -lt 0 ] || [ "$Y" -lt "$top" ] || [ $((X + WIDTH)) -gt "$width" ] || [ $((Y + HEIGHT)) -gt "$height" ]; then
      fail "$name: the window ${WIDTH}x${HEIGHT}+$X+$Y leaves the work area"
    fi
  fi
  stop_all
}

run_case "no-kit" 0
run_case "demo-kit" 1
[ $failures -eq 0 ] && echo "window fits: all checks passed"
exit $failures
