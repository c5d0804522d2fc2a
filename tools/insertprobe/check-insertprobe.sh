#!/bin/sh
# Checks what insertprobe prints for a built kind, and its errors.
set -u
probe=$1
failures=0

fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

out=$("$probe" bus_comp threshold=-20 ratio=4:1 2>&1) || fail "bus_comp exited non-zero: $out"
echo "$out" | grep -q '^latency: reported 0, measured 0 samples$' || fail "bus_comp latency: $out"
echo "$out" | grep -q ': 0 non-finite output samples' || fail "bus_comp NaN burst: $out"
# Below the threshold the settled gain of a sine is unity.
echo "$out" | grep -Eq '^ +-60 +[-0-9.]+ +-?0\.00$' || fail "bus_comp at -60 dBFS: $out"

# The circuit settles within tens of milliseconds, so short tones show all of it.
out=$("$probe" magneto --seconds 0.1 2>&1) || fail "magneto exited non-zero: $out"
echo "$out" | grep -q '^latency: reported 25, measured 25 samples$' || fail "magneto latency: $out"
echo "$out" | grep -q ': 0 non-finite output samples' || fail "magneto NaN burst: $out"
out=$("$probe" Bus_comp 2>&1) && fail "an unknown key exited 0"
[ "$out" = "Bus_comp: no such insert kind" ] || fail "unknown key said: $out"
"$probe" bus_comp ratio=99:1 >/dev/null 2>&1 && fail "an unknown choice exited 0"

[ $failures -eq 0 ] || exit 1
echo "insertprobe: all checks passed"
