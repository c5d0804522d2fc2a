# Sourced by the at-rest scripts with `render_demo` set: a fresh home with the demo kit installed
# as the product kit TeskGroove, a private JACK dummy server (48 kHz, 256 frames) and a private
# virtual display (DISPLAY exported), with WM_STATE interned; `iconify` iconifies windows as a
# window manager would; `start_program COMMAND...` starts the program and waits until its kit is
# ready (its pid in `program_pid`). Sets `work` and `here`; every process started is stopped at exit.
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

# Starts the program, then waits until the diagnostics log reports the kit ready (up to 60 s, or
# `ready_seconds`).
start_program() {
  "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  pids+=($program_pid)
  for _ in $(seq $((${ready_seconds:-60} * 10))); do
    find "$HOME" -name diagnostics.log -exec cat {} + 2>/dev/null | grep -q "kit ready:" && return 0
    sleep 0.1
  done
  echo "no kit ready within ${ready_seconds:-60} s"
  tail -n 20 "$work/program.log"
  return 1
}
