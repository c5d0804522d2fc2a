#!/usr/bin/env bash
# Writes the link order of the functions that a block at rest runs (cmake/rest-symbols.txt, or
# OUT): callgrind counts the blocks at rest of bench_idle's woken case and the JACK callback of the
# iconified program at rest (profile-tick.sh), and bench/idle/callgrind-code.py lists the functions
# of both that ran, the program's first, hottest first. Each run prints the pages and cache lines
# of code it ran. The programs are those of an existing build; a block's path changed much (new
# functions at rest) calls for a new list, a stale one only places fewer functions together.
# Usage: rest-symbols.sh BENCH_IDLE PROGRAM RENDER_DEMO [OUT]
set -eu
bench=$1
program=$2
render_demo=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$(realpath -m "${4:-$here/../../cmake/rest-symbols.txt}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The bench finds render-demo beside it: its copy without debug information stays in its folder.
strip --strip-debug -o "$work/bench_idle" "$bench"
mkdir -p "$work/bin"
ln -s "$(realpath "$render_demo")" "$work/bin/render-demo"
mkdir -p "$work/bench" && mv "$work/bench_idle" "$work/bench/"
valgrind --tool=callgrind --demangle=no --dump-instr=yes --collect-atstart=no \
  --toggle-collect='*timedBlock*' --callgrind-out-file="$work/bench.out" \
  "$work/bench/bench_idle" --benchmark_filter='^atRestWoken' >/dev/null 2>&1
echo "== bench_idle, blocks at rest"
python3 "$here/callgrind-code.py" "$work/bench.out" --order "$work/bench.txt"
CALLGRIND_OPTIONS="--demangle=no --dump-instr=yes" COLLECT='*JackAudioDevice7process*' COUNT=renderMain \
  ICONIFY=1 bash "$here/profile-tick.sh" "$program" "$render_demo" 15 "$work/program.out" >/dev/null
echo "== the iconified program's JACK callback"
python3 "$here/callgrind-code.py" "$work/program.out" --order "$work/program.txt"
awk '!seen[$0]++' "$work/program.txt" "$work/bench.txt" >"$out"
echo "$(wc -l <"$out") functions in $out"
