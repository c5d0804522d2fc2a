#!/usr/bin/env bash
# The editor's tick at rest, counted by callgrind: kiru-vazez with the demo kit on a private virtual
# display against a private JACK dummy server (as program-at-rest.sh starts it), under callgrind
# collecting only inside DrumEditor::tickBody. Once the kit is ready and the window has settled the
# counts are zeroed, SECONDS later (default 20) they are written to OUT (default
# ./callgrind-tick.out), and the ticks, the instructions a tick and the largest functions (inclusive
# and exclusive) are printed. With ICONIFY=1 the window is iconified before the counts are zeroed.
# COLLECT (a callgrind function pattern) and COUNT (a function called once per counted run) choose
# another part to count: COLLECT='juce::InternalRunLoop::dispatchPendingEvents*' counts all the
# message thread's work; COLLECT='*JackAudioDevice::process(*' COUNT=renderMain counts the JACK
# device's callback a block. CALLGRIND_OPTIONS adds options of callgrind's own (--demangle=no,
# --dump-instr=yes).
# Valgrind 3.19 cannot read clang's DWARF 5: the program runs from a copy without debug information.
# Usage: profile-tick.sh PROGRAM RENDER_DEMO [SECONDS [OUT]]
set -u
program=$1
render_demo=$2
seconds=${3:-20}
out=$(realpath -m "${4:-callgrind-tick.out}")
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/program-setup.sh"
strip --strip-debug -o "$work/program" "$program"
ready_seconds=300 start_program valgrind --tool=callgrind --collect-atstart=no ${CALLGRIND_OPTIONS:-} \
  --toggle-collect="${COLLECT:-DrumEditor::tickBody*}" --callgrind-out-file="$work/callgrind.out" "$work/program" || exit 1
sleep 20
[ "${ICONIFY:-0}" = 1 ] && { iconify $(xdotool search --name "Kiru Vazez"); sleep 5; }
callgrind_control -z "$program_pid" >/dev/null
sleep "$seconds"
callgrind_control -d "$program_pid" >/dev/null
sleep 2
dump=$(ls -t "$work"/callgrind.out.* 2>/dev/null | head -n1)
[ -n "$dump" ] || { echo "callgrind wrote no dump"; exit 1; }
cp "$dump" "$out"
total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
# Runs: the calls of COUNT (by default the processor's curve parameters, which every tick applies once).
calls=$(python3 - "$out" "${COUNT:-applyCurveParameters}" <<'PY'
import re, sys
counted = sys.argv[2]
names, callee, ticks = {}, None, 0
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"c?fn=\((\d+)\)(?: (.*))?", line)
    if m:
        if m.group(2):
            names[m.group(1)] = m.group(2)
        callee = names.get(m.group(1), "") if line.startswith("cfn=") else None
    elif line.startswith("calls=") and callee is not None:
        if counted in callee:
            ticks += int(line.split("=")[1].split()[0])
        callee = None
print(ticks)
PY
)
echo "ticks: $calls, instructions: $total, a tick: $(awk -v t="$total" -v n="$calls" 'BEGIN { if (n > 0) printf "%.0f", t / n }')"
for inclusive in yes no; do
  echo "== inclusive=$inclusive"
  callgrind_annotate --inclusive=$inclusive "$out" 2>/dev/null |
    awk '/^ *[0-9,]+ \(/ && shown++ < 40 { print substr($0, 1, 170) }'
done
