#!/bin/sh
# Checks what inserts prints: the kind list in order, a parameter table, the menu and the errors.
set -u
inserts=$1
failures=0

fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

keys=$("$inserts" | awk 'NR > 1 { printf "%s ", $1 }')
[ "$keys" = "fet_comp bus_comp dist_comp tube_opto solid_opto vca_160 broadcast_comp dyna_430 thrust_comp vari_mu diode_609 photo_comp channel_eq transient saturation magneto tube_drive valve_eq fet_output line_amp master_eq tape reverb ir_reverb empty " ] \
    || fail "kinds out of order: $keys"
"$inserts" | grep -q '^empty .*[^t] built$' || fail "empty is not listed as built"
"$inserts" | grep -q '^bus_comp .*[^t] built$' || fail "bus_comp is not listed as built"
"$inserts" | grep -q '^magneto .*[^t] built$' || fail "magneto is not listed as built"

table=$("$inserts" valve_eq)
echo "$table" | head -n 1 | grep -q '^valve_eq "Valve EQ" (EQ, version 1)$' || fail "valve_eq heading: $table"
echo "$table" | grep -q "^10	trim	Trim	0 .. 27	21	dB	\"-11\", " || fail "valve_eq trim row: $table"
"$inserts" ir_reverb | grep -q '^asset	ir	Impulse response	0$' || fail "ir_reverb asset slot"
"$inserts" bus_comp | head -n 1 | grep -q 'version 2, upgrades' || fail "bus_comp heading"

menu=$("$inserts" --menu | grep -v '^ ' | tr '\n' ' ')
[ "$menu" = "EQ Dynamics Colour Space " ] || fail "menu groups: $menu"
"$inserts" --menu | grep -q 'No insert' && fail "the menu lists the empty slot"

out=$("$inserts" Bus_comp 2>&1) && fail "an unknown key exited 0"
[ "$out" = "Bus_comp: no such insert kind" ] || fail "unknown key said: $out"
"$inserts" --bogus >/dev/null 2>&1 && fail "a bad option exited 0"

[ $failures -eq 0 ] || exit 1
echo "inserts: all checks passed"
