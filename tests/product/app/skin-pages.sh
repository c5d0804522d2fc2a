#!/usr/bin/env bash
# The real program with the product skin, page by page, at display scales 1 and 2 on a 1366x768
# desktop (2732x1536 at scale 2): a fresh home, the demo kit installed as the product kit TeskGroove,
# no audio server (the Audio/MIDI Setup card that a first start without a device offers is closed). The page tabs are found by their test ids in the installed skin ("tabs.mixer"
# ...) and clicked with the pointer; each page is kept as a screenshot under ARTEFACTS/scaleN/.
# Checks that the window lies wholly on the screen and is centred on it, that each tab opens a page
# of its own (the page area and the tab itself change), and that every page draws more than a
# background. The component tree of each page (controls inside the window, none over another,
# texts inside their boxes) is checked in process by test_kiru_editor.
# Usage: skin-pages.sh PROGRAM RENDER_DEMO ARTEFACTS [SCALE...] (scales 1 and 2 when none is given)
set -u
program=$1
render_demo=$2
artefacts=$3
shift 3
scales=${*:-1 2}
pages="mixer effects grooves settings info drums" # the program opens on drums: it comes last
header=60 # the product header above the skin, in canvas units
failures=0
source "$(dirname "$0")/processes.sh"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
cleanup() { stop_all; rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 1' INT TERM

"$render_demo" "$work/demo" --name TeskGroove >/dev/null || { echo "FAIL: render-demo"; exit 1; }
skin=$work/demo/kit/skin

# The canvas areas of controls of the skin by their test ids, one "id x y w h" line each
# (art-sized controls take the size of one frame of their image, kept at the skin's own scale).
areas_of() {
  python3 - "$skin" "$@" <<'PY'
import json, os, subprocess, sys
folder, wanted = sys.argv[1], sys.argv[2:]
skin = json.load(open(os.path.join(folder, "skin.json")))
images = {}
for name in skin.get("include", []):
    table = json.load(open(os.path.join(folder, name)))
    for key, image in table["images"].items():
        images[key] = (os.path.join(folder, os.path.dirname(name), image["file"]), image.get("frames", 1))
elements = list(skin.get("overlay", []))
for page in skin["pages"]:
    elements += page.get("elements", [])
found = {}
for e in elements:
    if e.get("id") not in wanted or e["id"] in found:
        continue
    if "rect" in e:
        found[e["id"]] = e["rect"]
        continue
    path, frames = images[e["image"]]
    w, h = map(int, subprocess.check_output(["identify", "-format", "%w %h", path]).split())
    scale = skin.get("scale", 1)
    found[e["id"]] = [e["at"][0], e["at"][1], w // scale, h // frames // scale]
for id in wanted:
    if id in found:
        print(id, *found[id])
PY
}

# Pixels that differ between the same area (WxH+X+Y) of two screenshots.
differing() {
  convert "$1" -crop "$3" +repage "$work/a.png" && convert "$2" -crop "$3" +repage "$work/b.png" &&
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | awk '{ printf "%d", $1 }'
}
# A canvas rectangle "x y w h" (below the header) as the screen's WxH+X+Y at `factor` from X,Y.
on_screen() { awk -v f="$factor" -v X="$1" -v Y="$2" -v h="$header" -v x="$3" -v y="$4" -v w="$5" -v ht="$6" \
  'BEGIN { printf "%dx%d+%d+%d", w * f, ht * f, X + x * f, Y + (h + y) * f }'; }

tabs=$(areas_of $(for page in $pages; do echo "tabs.$page"; done))

run_scale() {
  local scale=$1 width=$((1366 * $1)) height=$((768 * $1))
  local out=$artefacts/scale$scale
  rm -rf "$out"; mkdir -p "$out"
  local home=$work/home$scale
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share \
         XDG_RUNTIME_DIR=$home/run KIRU_VAZEZ_KITS=$home/kits \
         HALVEK_VAZEZ_CACHE=$home/cache HALVEK_VAZEZ_APP_CONFIG=$home/app/config.xml \
         KIRU_CONTENT_MANIFEST=http://127.0.0.1:9 HALVEK_PROMO_URL=http://127.0.0.1:9
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$KIRU_VAZEZ_KITS"
  chmod 700 "$XDG_RUNTIME_DIR"
  cp -r "$work/demo/kit" "$KIRU_VAZEZ_KITS/TeskGroove"
  mv "$KIRU_VAZEZ_KITS/TeskGroove/kit.json" "$KIRU_VAZEZ_KITS/TeskGroove/TeskGroove.json"

  # The desktop as scripts/screenshot makes it: RANDR, a work area and an XSETTINGS scale.
  exec 3>"$work/display$scale"
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" +extension RANDR -noreset -nolisten tcp >"$work/xvfb$scale.log" 2>&1 &
  pids+=($!)
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display$scale" ] && break; sleep 0.05; done
  export DISPLAY=:$(head -n1 "$work/display$scale")
  xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0,0,$width,$height"
  printf 'Gdk/WindowScalingFactor %d\n' "$scale" >"$work/xsettings$scale.conf"
  xsettingsd -c "$work/xsettings$scale.conf" >"$work/xsettingsd$scale.log" 2>&1 &
  pids+=($!)
  # The program reads the scale once, as it starts: it starts only after the settings are served.
  for _ in $(seq 200); do grep -q "Took ownership" "$work/xsettingsd$scale.log" && break; sleep 0.05; done
  grep -q "Took ownership" "$work/xsettingsd$scale.log" ||
    { fail "scale $scale: xsettingsd did not serve the scale"; cat "$work/xsettingsd$scale.log"; stop_all; return; }

  "$program" >"$work/program$scale.log" 2>&1 &
  local program_pid=$!
  pids+=("$program_pid")
  local loaded=0
  for _ in $(seq 600); do
    find "$HOME" -name diagnostics.log -exec grep -q "kit loaded:" {} + 2>/dev/null && { loaded=1; break; }
    sleep 0.1
  done
  [ $loaded -eq 1 ] || { fail "scale $scale: no kit loaded within 60 s"; cat "$work/program$scale.log"; stop_all; return; }
  sleep 3 # the skin's art is decoded and scaled off the message thread
  echo "scale $scale: the kit loaded after $SECONDS s"

  local window="" X Y WIDTH HEIGHT
  for id in $(xdotool search --name "Kiru Vazez"); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -gt 500 ] && { window=$id; break; }
  done
  [ -n "$window" ] || { fail "scale $scale: no window named Kiru Vazez"; stop_all; return; }
  echo "scale $scale: window ${WIDTH}x${HEIGHT} at $X,$Y on a ${width}x${height} screen"
  if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt "$width" ] || [ $((Y + HEIGHT)) -gt "$height" ]; then
    fail "scale $scale: the window ${WIDTH}x${HEIGHT}+$X+$Y is not wholly on the ${width}x${height} screen"
  fi
  local off=$(((width - WIDTH) / 2 - X))
  [ "${off#-}" -le "$scale" ] || fail "scale $scale: the window is at x=$X, not centred (x=$(((width - WIDTH) / 2)))"
  [ "$WIDTH" -ge $((1000 * scale)) ] || fail "scale $scale: the window is ${WIDTH} wide, less than the skin's canvas"

  # A first start without an audio device offers the Audio/MIDI Setup card over the editor: a click
  # on the veil beside it closes it, as a user who plays no sound here would.
  xdotool mousemove $((X + 4)) $((Y + 4))
  sleep 0.3
  xdotool click 1
  sleep 1

  # Screen pixels per canvas unit, and the page area below the tabs, in screen pixels.
  factor=$(awk -v w="$WIDTH" 'BEGIN { print w / 1000 }')
  local page_area
  page_area=$(on_screen "$X" "$Y" 8 44 984 470)
  for page in $pages; do
    local rect tab_area cx cy
    rect=$(grep "^tabs.$page " <<<"$tabs") || { fail "no tab tabs.$page in the skin"; continue; }
    read -r _ tx ty tw th <<<"$rect"
    tab_area=$(on_screen "$X" "$Y" "$tx" "$ty" "$tw" "$th")
    cx=$(awk -v f="$factor" -v X="$X" -v x="$tx" -v w="$tw" 'BEGIN { printf "%d", X + (x + w / 2) * f }')
    cy=$(awk -v f="$factor" -v Y="$Y" -v h="$header" -v y="$ty" -v t="$th" 'BEGIN { printf "%d", Y + (h + y + t / 2) * f }')
    local before=$work/before.png shot=$out/$page.png changed=0 moved=0 attempt
    import -window root "$before"
    local clicked=$SECONDS
    # A click that a heavily loaded machine did not deliver (no press reaches the window at all)
    # is given once more, and said; a page that a second click does not open fails.
    for attempt in 1 2; do
      # The pointer rests on the tab before the press, as a hand's does.
      xdotool mousemove "$cx" "$cy"
      sleep 0.3
      xdotool click 1
      xdotool mousemove "$X" $((Y + HEIGHT - 1)) # the pointer off the tab again: no hover frame
      # The page is built once its art is decoded: up to 10 s on a busy machine.
      for _ in $(seq 20); do
        sleep 0.5
        import -window root "$work/page.png"
        changed=$(differing "$before" "$work/page.png" "$tab_area")
        moved=$(differing "$before" "$work/page.png" "$page_area")
        [ "$changed" -gt 20 ] && [ "$moved" -gt 200 ] && break 2
        [ "$changed" -eq 0 ] && [ "$moved" -eq 0 ] && [ "$attempt" -eq 1 ] && [ $SECONDS -ge $((clicked + 4)) ] && break
      done
      if [ "$attempt" -eq 1 ]; then
        echo "scale $scale: no change 4 s after the click on tabs.$page at $cx,$cy; clicking once more"
        echo "  pointer: $(xdotool getmouselocation 2>&1)"
        echo "  windows:"; xwininfo -root -tree 2>&1 | grep -E '^ +0x' | head -n 12 | sed 's/^ */    /'
      fi
    done
    convert "$work/page.png" -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shot"
    [ "$changed" -gt 20 ] || fail "scale $scale: the tab tabs.$page did not change when clicked ($changed pixels)"
    [ "$moved" -gt 200 ] || fail "scale $scale: the $page page looks like the page before it ($moved pixels differ)"
    local colours
    colours=$(convert "$shot" -crop "$(on_screen 0 0 8 44 984 470)" -format %k info:)
    [ "$colours" -gt 8 ] || fail "scale $scale: the $page page shows $colours colours only"
    echo "scale $scale: $page at $SECONDS s"
  done
  kill -TERM "$program_pid"
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  stop_all
}

for scale in $scales; do run_scale "$scale"; done
[ $failures -eq 0 ] && echo "skin pages: all checks passed; screenshots in $artefacts"
exit $failures
