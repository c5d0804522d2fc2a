#!/usr/bin/env bash
# What wakes the iconified program at rest: kiru-vazez with the demo kit on a private virtual display
# against a private JACK dummy server (as program-at-rest.sh starts it), iconified 8 s after its kit
# is ready and counted 5 s later over SECONDS (default 20). Prints each thread's wake-ups (its
# voluntary context switches) and time on a CPU (the scheduler's account) over that time. With
# TIMERS=1 (as root: uprobes through tracefs) it counts instead how often each timerCallback and
# handleAsyncUpdate of the program ran, by `perf stat` on a uprobe on each; the probes are removed
# at the end. Every server and client started here is stopped here.
# Usage: wakeups.sh PROGRAM RENDER_DEMO [SECONDS]
set -u
program=$(realpath "$1")
render_demo=$2
seconds=${3:-20}
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/program-setup.sh"

tracefs=/sys/kernel/tracing
group=halvek_wakeups
# One uprobe for each function of the program whose mangled name matches the pattern; its names
# (uprobe, demangled function) go to $work/probes.
add_probes() {
  local vaddr offset i=0
  read -r vaddr offset < <(readelf -lW "$program" | awk '$1 == "LOAD" && / R E / { print $3, $2; exit }')
  : >"$work/probes"
  while read -r address _ symbol; do
    i=$((i + 1))
    printf 'p:%s/p%d %s:0x%x\n' "$group" "$i" "$program" $((0x$address - vaddr + offset)) >>"$tracefs/uprobe_events" &&
      echo "p$i $(c++filt "$symbol")" >>"$work/probes"
  done < <(nm --defined-only "$program" | grep -E "$1" | sort -u -k3,3)
}
remove_probes() {
  grep "^p:$group/" "$tracefs/uprobe_events" 2>/dev/null | sed "s|^p:\($group/[^ ]*\).*|-:\1|" |
    while read -r line; do echo "$line" >>"$tracefs/uprobe_events"; done
}

start_program "$program" || exit 1
sleep 8
iconify $(xdotool search --name "Kiru Vazez")
sleep 5

if [ "${TIMERS:-0}" = 1 ]; then
  trap 'remove_probes; stop_all; rm -rf "$work"' EXIT
  add_probes 'timerCallbackEv$|handleAsyncUpdateEv$'
  perf stat -x, -e "$group:*" -p "$program_pid" -o "$work/stat" -- sleep "$seconds" >/dev/null 2>&1
  echo "callbacks in $seconds s, iconified at rest (a thunk counts its function's calls again):"
  awk -F, '$1 + 0 > 0 { sub(/^[^:]*:/, "", $3); print $3, $1 }' "$work/stat" | sort >"$work/counts"
  join "$work/counts" <(sort "$work/probes") | sort -k2,2nr | awk '{ n = $2; $1 = $2 = ""; printf "  %6d %s\n", n, substr($0, 3) }'
  exit 0
fi

# Each thread: id, name, voluntary and involuntary switches, time on a CPU in ns.
snapshot() {
  for task in /proc/"$program_pid"/task/*; do
    echo "$(basename "$task") $(tr ' ' _ <"$task/comm") $(awk '/^voluntary/ { v = $2 } /^nonvoluntary/ { n = $2 } END { print v, n }' "$task/status") $(awk '{ print $1 }' "$task/schedstat")"
  done | sort
}
snapshot >"$work/before"
sleep "$seconds"
snapshot >"$work/after"
echo "threads over $seconds s, iconified at rest: wake-ups (voluntary switches), preemptions, time"
join "$work/before" "$work/after" |
  awk -v s="$seconds" -v pid="$program_pid" '{ name = $1 == pid ? $2 "(main)" : $2 "(" $1 ")"
    printf "  %-24s %6d %6d %7.3f %%\n", name, $7 - $3, $8 - $4, ($9 - $5) / 1e7 / s }' | sort -k2,2nr
