#!/bin/sh
# Writes the demo kits and checks what engineinfo prints: the limits, buses, returns, pieces,
# speeds and measured fundamentals of the demo kit, and the bus limit error of the wide kit.
set -u
demokit=$1
engineinfo=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$demokit" "$dir" || exit 1
failures=0

if ! out=$("$engineinfo" "$dir/demo.json" 2>&1); then
    echo "FAIL: engineinfo exited 1: $out"; exit 1
fi
for pattern in "kit: Engine Demo" "limits: 4 of 128 mixer channels, 3 pieces, 6 stems" "bus 1: oh stereo" \
               "return 0: hall" "piece 0: kick variant std, fundamental 5[78]\.[0-9]" "piece 1: snare variant std, fundamental 19[56]." \
               "natural: measured analysis, channels close overhead, no pitch band" "layer 1..63: 2 takes" "v1_r1_close.wav 44100 Hz x0.918750 26460 frames" "load: "; do
    echo "$out" | grep -q -- "$pattern" || { echo "FAIL: output lacks '$pattern'"; failures=$((failures + 1)); }
done
echo "$out" | grep -q "piece 2: hat variant std, fundamental" && { echo "FAIL: the hi-hat was measured"; failures=$((failures + 1)); }

out=$("$engineinfo" "$dir/wide.json" 2>&1) && { echo "FAIL: the wide kit loaded"; failures=$((failures + 1)); }
[ "$out" = "the kit has more buses than the engine can render" ] || { echo "FAIL: wide kit gave '$out'"; failures=$((failures + 1)); }

out=$("$engineinfo" "$dir/missing.json" 2>&1) && { echo "FAIL: a missing kit loaded"; failures=$((failures + 1)); }
[ -n "$out" ] || { echo "FAIL: no error text for a missing kit"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "engineinfo: all checks passed"
exit $failures
