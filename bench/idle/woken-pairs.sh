#!/usr/bin/env bash
# Two builds' bench_idle atRestWoken side by side: both run at once, each pinned to one of two
# cores, the cores swapped each round, so that both meet the same machine. Prints each round's
# median microseconds a block and the pages a block references, old then new.
# Usage: woken-pairs.sh OLD_BENCH NEW_BENCH [ROUNDS [CORE_A CORE_B]]
set -eu
old=$1
new=$2
rounds=${3:-4}
a=${4:-7}
b=${5:-8}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
field() { grep -o "$1=[0-9.]*" "$2" | head -n1 | cut -d= -f2; }
for round in $(seq 1 "$rounds"); do
  if [ $((round % 2)) = 1 ]; then oldCore=$a newCore=$b; else oldCore=$b newCore=$a; fi
  taskset -c "$oldCore" "$old" --benchmark_filter='^atRestWoken' >"$work/old" 2>&1 &
  oldPid=$!
  taskset -c "$newCore" "$new" --benchmark_filter='^atRestWoken' >"$work/new" 2>&1 &
  newPid=$!
  wait "$oldPid" "$newPid"
  printf 'round %d: old %s us (code %s pages), new %s us (code %s pages)\n' "$round" \
    "$(field 'median us' "$work/old")" "$(field 'code pages' "$work/old")" \
    "$(field 'median us' "$work/new")" "$(field 'code pages' "$work/new")"
done
