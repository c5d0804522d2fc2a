#!/usr/bin/env bash
# The real program against a real audio server: a private jackd on its dummy backend at 48 kHz, the
# program on its own virtual display with a fresh home and a generated kit installed from source as
# the product kit TeskGroove (the only installed product kit is the start-up kit),
# jack_midiseq looping three notes one second apart into the program's JACK MIDI input, jack_rec
# recording its outputs. Checks that every note sounds one second after the one before (within
# 3 ms), that the output is silent between the hits, that the window is on the screen, that
# SIGTERM writes "filterState" and that a second start, whose kits folder is empty, plays the
# same kit from the saved state. Every server and client started here is stopped here.
# Usage: standalone-e2e.sh PROGRAM RENDER_DEMO [KEEP_DIR]
set -u
program=$1
render_demo=$2
work=$(mktemp -d)
keep=${3:-}
failures=0
source "$(dirname "$0")/processes.sh"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cleanup() {
  stop_all
  if [ -n "$keep" ]; then mkdir -p "$keep" && cp -r "$work"/. "$keep"/; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A fresh home: nothing of the user's is read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
       XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
export KIRU_VAZEZ_KITS=$work/kits KIRU_VAZEZ_GROOVES=$work/grooves HALVEK_VAZEZ_CACHE=$work/cache
export HALVEK_VAZEZ_APP_CONFIG=$work/app/config.xml KIRU_CONTENT_MANIFEST=http://127.0.0.1:9 HALVEK_PROMO_URL=http://127.0.0.1:9
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$KIRU_VAZEZ_KITS" "$work/empty-kits"
chmod 700 "$XDG_RUNTIME_DIR"
"$render_demo" "$work/demo" >/dev/null || { echo "FAIL: render-demo"; exit 1; }
cp -r "$work/demo/kit" "$KIRU_VAZEZ_KITS/TeskGroove"
mv "$KIRU_VAZEZ_KITS/TeskGroove/kit.json" "$KIRU_VAZEZ_KITS/TeskGroove/TeskGroove.json"
settings=$XDG_CONFIG_HOME/Halvek/Kiru\ Vazez/Kiru\ Vazez.settings

# The server, on a private name.
export JACK_DEFAULT_SERVER=halvek-e2e-$$
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_lsp >/dev/null 2>&1 || { echo "FAIL: jackd did not start"; cat "$work/jackd.log"; exit 1; }

# The display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

# Waits until the program's diagnostics log reports one more kit ready to play (every take read
# and measured) than $1 (up to 60 s: a loaded machine may take long to load the kit and decode the
# skin), then three seconds more while the window decodes and scales its skin on every core.
kits_loaded() { find "$HOME" -name diagnostics.log -exec cat {} + 2>/dev/null | grep -c "kit ready:" || true; }
wait_for_kit() {
  for _ in $(seq 600); do
    [ "$(kits_loaded)" -gt "$1" ] && { sleep 3; return 0; }
    sleep 0.1
  done
  fail "no kit ready within 60 s ($2 start)"
}

program_pid=
start_program() {
  "$program" >"$work/program-$1.log" 2>&1 &
  program_pid=$!
  pids+=("$program_pid")
  for _ in $(seq 200); do
    jack_lsp 2>/dev/null | grep -q '^kiru-vazez-midi:midi_in$' && jack_lsp 2>/dev/null | grep -q '^kiru-vazez:out_1$' && return 0
    sleep 0.1
  done
  echo "FAIL: the program's JACK ports did not appear ($1 start)"; jack_lsp; cat "$work/program-$1.log"; exit 1
}

# Plays the pattern for a while and records both outputs into $1.
play_and_record() {
  jack_midiseq e2e-seq 144000 0 36 12000 48000 38 12000 96000 42 12000 >/dev/null 2>&1 &
  local seq=$!
  pids+=("$seq")
  for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^e2e-seq:out$' && break; sleep 0.1; done
  jack_connect e2e-seq:out kiru-vazez-midi:midi_in || fail "jack_connect"
  jack_rec -f "$1" -d 8 -b 16 -B 1048576 kiru-vazez:out_1 kiru-vazez:out_2 >"$1.log" 2>&1
  kill -TERM "$seq" 2>/dev/null
  wait "$seq" 2>/dev/null
}

# Onsets one second apart (3 ms), at least six of them, and silence between the hits.
check_recording() {
  python3 - "$1" <<'PY' || return 1
import sys, wave, struct
w = wave.open(sys.argv[1])
channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
frames = w.readframes(w.getnframes())
assert width == 2, width
values = struct.unpack("<%dh" % (len(frames) // 2), frames)
level = [max(abs(values[i]), abs(values[i + 1])) / 32768.0 for i in range(0, len(values), channels)]
onsets, i = [], 0
while i < len(level):
    if level[i] > 0.01:
        onsets.append(i)
        i += int(0.9 * rate)
    else:
        i += 1
problems = []
if rate != 48000:
    problems.append("rate %d" % rate)
if len(onsets) < 6:
    problems.append("only %d onsets: %s" % (len(onsets), onsets))
for a, b in zip(onsets, onsets[1:]):
    if abs((b - a) - rate) > 0.003 * rate:
        problems.append("onsets %d and %d are %.1f ms apart" % (a, b, (b - a) * 1000.0 / rate))
# The longest hit of the kit lasts 0.7 s: the last 0.2 s before each next onset is silent.
for b in onsets[1:]:
    quiet = max(level[b - int(0.2 * rate):b - int(0.002 * rate)])
    if quiet > 0.001:
        problems.append("sound %.4f before the onset at %d" % (quiet, b))
print("onsets:", onsets)
for p in problems:
    print("FAIL:", p)
sys.exit(1 if problems else 0)
PY
}

# What the program and the server say, for a take that did not play.
explain() {
  echo "--- jack_rec: $(cat "$1.log" 2>/dev/null)"
  echo "--- connections:"; jack_lsp -c 2>/dev/null | grep -A2 -E '^(kiru-vazez|e2e-seq)' | head -20
  echo "--- program log:"; tail -n 20 "$work/program-$2.log"
  echo "--- diagnostics log:"; find "$HOME" -name diagnostics.log -exec tail -n 25 {} + 2>/dev/null
  echo "--- server log:"; tail -n 10 "$work/jackd.log"
}

# First start: the only installed product kit is the start-up kit.
loaded=$(kits_loaded)
start_program first
wait_for_kit "$loaded" first
# A recorder that falls behind on a busy machine drops a period of what it writes (every later onset
# then comes one period early): its ring buffer holds 20 seconds, one more take is allowed, and the
# first take's findings stay in the output.
play_and_record "$work/first.wav"
check_recording "$work/first.wav" || {
  explain "$work/first.wav" first; echo "first take failed; recording again"
  play_and_record "$work/first.wav"
  check_recording "$work/first.wav" || { explain "$work/first.wav" first; fail "first start: the pattern did not play in time"; }
}
command -v xdotool >/dev/null && { xdotool search --name "Kiru Vazez" >/dev/null || fail "no window named Kiru Vazez"; }
import -window root "$work/first.png" || fail "screenshot"
colours=$(convert "$work/first.png" -format %k info: 2>/dev/null || echo 0)
[ "${colours:-0}" -gt 2 ] || fail "the screen is blank ($colours colours)"

kill -TERM "$program_pid"
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not quit on SIGTERM"
wait "$program_pid"; code=$?
[ "$code" -eq 0 ] || fail "the program exited with $code after SIGTERM"
grep -q 'name="filterState"' "$settings" 2>/dev/null || fail "no filterState in $settings"

# Second start: no product kit in the kits folder, so only the saved state can name the kit.
export KIRU_VAZEZ_KITS=$work/empty-kits
loaded=$(kits_loaded)
start_program second
wait_for_kit "$loaded" second
play_and_record "$work/second.wav"
check_recording "$work/second.wav" || {
  explain "$work/second.wav" second; echo "first take failed; recording again"
  play_and_record "$work/second.wav"
  check_recording "$work/second.wav" || { explain "$work/second.wav" second; fail "second start: the saved kit did not play"; }
}
kill -TERM "$program_pid"
wait "$program_pid"
stop_all

if grep -q "ALSA lib" "$work"/program-*.log; then fail "ALSA complained on the terminal"; grep "ALSA lib" "$work"/program-*.log; fi
[ $failures -eq 0 ] && echo "standalone end-to-end: all checks passed"
exit $failures
