#!/usr/bin/env bash
# The program at rest: kiru-vazez on a private virtual display against a private JACK dummy server
# (48 kHz, 256 frames), in a fresh home with the demo kit installed as the product kit TeskGroove,
# no note played. Once the kit is ready and the window has settled, the process's CPU time is read
# over 10 s with the window showing and again with it iconified (as a window manager iconifies a
# window: unmapped, WM_STATE Iconic), each with its busiest threads, and its private memory
# (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup). Beside them, the floor of the machine
# in the same run: an idle JACK client (jack_midi_dump) over 10 s, which every JACK client pays for
# the server waking it each period. Every server and client started here is stopped here.
# Usage: program-at-rest.sh PROGRAM RENDER_DEMO [SECONDS]
set -u
program=$1
render_demo=$2
seconds=${3:-10}
work=$(mktemp -d)
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/../../tests/product/app/processes.sh"
trap 'stop_all; rm -rf "$work"' EXIT
trap 'exit 1' INT TERM

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
       XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
export KIRU_VAZEZ_KITS=$work/kits KIRU_VAZEZ_GROOVES=$work/grooves HALVEK_VAZEZ_CACHE=$work/cache
export HALVEK_VAZEZ_APP_CONFIG=$work/app/config.xml KIRU_CONTENT_MANIFEST=http://127.0.0.1:9 HALVEK_PROMO_URL=http://127.0.0.1:9
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$KIRU_VAZEZ_KITS"
chmod 700 "$XDG_RUNTIME_DIR"
"$render_demo" "$work/demo" >/dev/null || { echo "render-demo failed"; exit 1; }
cp -r "$work/demo/kit" "$KIRU_VAZEZ_KITS/TeskGroove"
mv "$KIRU_VAZEZ_KITS/TeskGroove/kit.json" "$KIRU_VAZEZ_KITS/TeskGroove/TeskGroove.json"

. "$here/../../tests/product/app/jack-server.sh"
for _ in $(seq 600); do start_server && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || { echo "jackd did not start"; cat "$work/jackd.log"; exit 1; }

# -noreset keeps the atoms interned below when their client goes.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

# Iconifies the given windows as a window manager would; with none, only interns WM_STATE, which a
# window manager's presence gives and without which JUCE cannot tell that a window is iconified.
iconify() {
  python3 - "$@" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
state = x.XInternAtom(d, b"WM_STATE", 0)
for w in sys.argv[1:]:
    x.XUnmapWindow(d, int(w))
    x.XChangeProperty(d, int(w), state, state, 32, 0, (ctypes.c_long * 2)(3, 0), 2)  # IconicState
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XSync(d, 0)
PY
}
iconify

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
percent() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100.0 * t / hz / s }'; }

# CPU of process $1 over the measuring time, with its threads that took at least 0.1 % of a core.
measure() {
  local pid=$1 before after
  for task in /proc/"$pid"/task/*; do echo "$(basename "$task") $(tr ' ' _ <"$task/comm") $(ticks "$pid/task/$(basename "$task")")"; done >"$work/threads.before"
  before=$(ticks "$pid")
  sleep "$seconds"
  after=$(ticks "$pid")
  for task in /proc/"$pid"/task/*; do echo "$(basename "$task") $(tr ' ' _ <"$task/comm") $(ticks "$pid/task/$(basename "$task")")"; done >"$work/threads.after"
  echo "  process: $(percent $((after - before))) % of a core"
  join "$work/threads.before" "$work/threads.after" |
    awk -v hz="$hz" -v s="$seconds" -v pid="$pid" '{ d = $5 - $3; name = $1 == pid ? $2 "(main)" : $2 "(" $1 ")"
      if (d > 0) printf "    thread %-24s %.2f %%\n", name, 100.0 * d / hz / s }' | sort -k3 -nr
}
# Private memory, and where it lies: the program's own file (its code and constant data), the main
# heap, and the anonymous mappings (the other threads' heaps, large blocks, thread stacks).
memory() {
  awk '/^Private_(Clean|Dirty):/ { kb += $2 } END { printf "  private memory: %.1f MB\n", kb / 1024 }' "/proc/$1/smaps_rollup"
  awk -v program="$(readlink -f "/proc/$1/exe")" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6 == "" ? "anonymous" : $6 == program ? "program" : $6 ~ /^\// ? "libraries" : $6 }
    /^Private_(Clean|Dirty):/ { kb[name] += $2 }
    END { printf "    program %.1f, [heap] %.1f, anonymous %.1f, libraries %.1f MB\n",
                 kb["program"] / 1024, kb["[heap]"] / 1024, kb["anonymous"] / 1024, kb["libraries"] / 1024 }' "/proc/$1/smaps"
}

# The floor: an idle JACK client.
jack_midi_dump >/dev/null 2>&1 &
floor=$!
pids+=($floor)
sleep 2
echo "idle JACK client (the floor of every JACK client on this machine):"
measure "$floor"
kill -TERM "$floor" 2>/dev/null

# Waits until the diagnostics log reports the kit ready (up to 60 s), then lets the window settle.
"$program" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
for _ in $(seq 600); do
  find "$HOME" -name diagnostics.log -exec cat {} + 2>/dev/null | grep -q "kit ready:" && break
  sleep 0.1
done
find "$HOME" -name diagnostics.log -exec cat {} + 2>/dev/null | grep -q "kit ready:" ||
  { echo "no kit ready within 60 s"; tail -n 20 "$work/program.log"; exit 1; }
sleep 8

echo "kiru-vazez at rest, window showing:"
measure "$program_pid"
memory "$program_pid"
iconify $(xdotool search --name "Kiru Vazez")
sleep 3
echo "kiru-vazez at rest, window iconified:"
measure "$program_pid"
memory "$program_pid"
