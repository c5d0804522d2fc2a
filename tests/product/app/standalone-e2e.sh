#!/usr/bin/env bash
# The real program against a real audio server: a private jackd on its dummy backend at 48 kHz, the
# program on its own virtual display with a fresh home and a generated kit installed from source as
# the product kit TeskGroove (the only installed product kit is the start-up kit),
# jack_midiseq looping three notes one second apart into the program's JACK MIDI input, jack_rec
# recording its outputs. Checks that every note sounds one second after the one before (within
# 3 ms), that the output is silent between the hits, that the window is on the screen, that
# SIGTERM writes "filterState", that a second start, whose kits folder is empty, plays the same kit
# from the saved state, and that a third start on an all but full disk keeps the settings file whole
# at its quit and logs why. Every server and client started here is stopped here.
# Usage: standalone-e2e.sh PROGRAM RENDER_DEMO [KEEP_DIR]
program=$1
render_demo=$2
keep=${3:-}
. "$(dirname "$0")/real-client.sh"

"$render_demo" "$work/demo" >/dev/null || { echo "FAIL: render-demo"; exit 1; }
cp -r "$work/demo/kit" "$KIRU_VAZEZ_KITS/TeskGroove"
mv "$KIRU_VAZEZ_KITS/TeskGroove/kit.json" "$KIRU_VAZEZ_KITS/TeskGroove/TeskGroove.json"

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

# Plays the pattern for a while and records both outputs into $1.
play_and_record() {
  start_pattern
  jack_rec -f "$1" -d 8 -b 16 -B 1048576 kiru-vazez:out_1 kiru-vazez:out_2 >"$1.log" 2>&1
  stop_pattern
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

quit_program first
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
quit_program second

# Third start on a disk that is all but full, as a quota lets no file grow past a size: the
# settings file (a few KiB), without its device section so that the quit has something to save,
# may not grow past the whole KiB it fills now. The quit keeps the old file as it was and says so
# in the diagnostics log, which starts empty so that it fits.
python3 - "$settings" <<'PY'
import sys, xml.etree.ElementTree as tree
doc = tree.parse(sys.argv[1])
root = doc.getroot()
for value in [v for v in root if v.get("name") == "audioSetup"]:
    root.remove(value)
doc.write(sys.argv[1])
PY
cp "$settings" "$work/settings-before"
find "$HOME" -name diagnostics.log -delete
file_limit_kib=$(($(stat -c %s "$settings") / 1024)) start_program third
sleep 3
quit_program third
cmp -s "$settings" "$work/settings-before" ||
  fail "the settings file changed on a full disk ($(stat -c %s "$work/settings-before") to $(stat -c %s "$settings") bytes)"
find "$HOME" -name diagnostics.log -exec cat {} + 2>/dev/null | grep -q "settings not saved: .*Kiru Vazez.settings: " ||
  fail "no diagnostics line tells that the settings were not saved"
stop_all

if grep -q "ALSA lib" "$work"/program-*.log; then fail "ALSA complained on the terminal"; grep "ALSA lib" "$work"/program-*.log; fi
[ $failures -eq 0 ] && echo "standalone end-to-end: all checks passed"
exit $failures
