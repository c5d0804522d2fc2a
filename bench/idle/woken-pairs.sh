#!/usr/bin/env bash
# Two builds' bench_idle atRestWoken side by side: both run at once, each pinned to one of two
# cores, the cores swapped each round, so that both meet the same machine. Prints each round's
# median microseconds a block and the pages a block references (code, constants, main heap, other
# anonymous memory, libraries), old then new.
# Usage: woken-pairs.sh OLD_BENCH NEW_BENCH [ROUNDS [CORE_A CORE_B]]
# WOKEN_CASE picks another woken case (atRestWokenMetered: every meter shown).
set -eu
old=$1
new=$2
rounds=${3:-4}
a=${4:-7}
b=${5:-8}
case=${WOKEN_CASE:-atRestWoken}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
field() { grep -o "$1=[0-9.]*" "$2" | head -n1 | cut -d= -f2; }
pages() {
  printf '%s/%s/%s/%s/%s' "$(field 'code pages' "$1")" "$(field 'data pages' "$1")" \
    "$(field 'heap pages' "$1")" "$(field 'anon pages' "$1")" "$(field 'lib pages' "$1")"
}
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then oldCore=$a newCore=$b; else oldCore=$b newCore=$a; fi
  taskset -c "$oldCore" "$old" --benchmark_filter="^$case/" >"$work/old" 2>&1 &
  oldPid=$!
  taskset -c "$newCore" "$new" --benchmark_filter="^$case/" >"$work/new" 2>&1 &
  newPid=$!
  wait "$oldPid" "$newPid"
  printf 'round %d: old %s us (pages %s), new %s us (pages %s)\n' "$round" \
    "$(field 'median us' "$work/old")" "$(pages "$work/old")" \
    "$(field 'median us' "$work/new")" "$(pages "$work/new")"
done
