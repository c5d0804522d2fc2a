#!/usr/bin/env bash
# The program at rest: kiru-vazez on a private virtual display against a private JACK dummy server
# (48 kHz, 256 frames), in a fresh home with the demo kit installed as the product kit TeskGroove,
# no note played. Once the kit is ready and the window has settled, the process's CPU time is read
# over 10 s with the window showing and again with it iconified (as a window manager iconifies a
# window: unmapped, WM_STATE Iconic), each with its busiest threads, and its private memory
# (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup). Beside them, the floors of the machine
# in the same run, each over 10 s: given QUIET_CLIENT (bench/quiet-client), a JACK client with the
# program's ports whose callback writes silence, what every such client pays for the server waking
# it each period; an idle JACK client (jack_midi_dump, whose main thread also polls for the events it
# prints); and, given BARE_WINDOW (bench/bare-window), an empty JUCE window showing and iconified:
# what any window of this JUCE build pays for its peer's refresh timer. The
# JACK server's own time is read with the idle client and with the program iconified: each client
# costs the server a wake-up and a switch every period too. Every server and client started here is
# stopped here.
# The server runs synchronously, as the tests' servers do; JACK_SERVER_MODE=async runs it as a user
# does (each client's wake-up costs less there).
# Usage: program-at-rest.sh PROGRAM RENDER_DEMO [SECONDS [BARE_WINDOW [QUIET_CLIENT]]]
set -u
program=$1
render_demo=$2
seconds=${3:-10}
bare_window=${4:-}
quiet_client=${5:-}
here=$(dirname "${BASH_SOURCE[0]}")
. "$here/program-setup.sh"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# A thread's time on a CPU in nanoseconds (the scheduler's own account: a thread woken briefly and
# often is charged in full, where clock-tick sampling misses most of its runs).
runtime() { awk '{print $1}' "/proc/$1/schedstat"; }
hz=$(getconf CLK_TCK)
percent() { awk -v t="$1" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.2f", 100.0 * t / hz / s }'; }

# CPU of process $1 over the measuring time, with its threads that took at least 0.05 % of a core.
measure() {
  local pid=$1 before after
  threads() { for task in /proc/"$pid"/task/*; do echo "$(basename "$task") $(tr ' ' _ <"$task/comm") $(runtime "$pid/task/$(basename "$task")")"; done; }
  threads >"$work/threads.before"
  before=$(ticks "$pid")
  sleep "$seconds"
  after=$(ticks "$pid")
  threads >"$work/threads.after"
  echo "  process: $(percent $((after - before))) % of a core"
  join "$work/threads.before" "$work/threads.after" |
    awk -v s="$seconds" -v pid="$pid" '{ p = ($5 - $3) / 1e7 / s; name = $1 == pid ? $2 "(main)" : $2 "(" $1 ")"
      if (p >= 0.05) printf "    thread %-24s %.2f %%\n", name, p }' | sort -k3 -nr
}
# Private memory, and where it lies: the program's own file (its code and constant data), the main
# heap, and the anonymous mappings (the other threads' heaps, large blocks, thread stacks). Clean
# pages of mapped files count as private only while no other process maps them, so the written
# (dirty) part is given beside the total: it is what each further instance adds.
memory() {
  awk '/^Private_(Clean|Dirty):/ { kb += $2 } /^Private_Dirty:/ { dirty += $2 }
       END { printf "  private memory: %.1f MB (written by the program: %.1f MB; the rest are clean pages\n", kb / 1024, dirty / 1024
             printf "    of its files and libraries that no other process maps at the moment)\n" }' "/proc/$1/smaps_rollup"
  awk -v program="$(readlink -f "/proc/$1/exe")" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6 == "" ? "anonymous" : $6 == program ? "program" : $6 ~ /^\// ? "libraries" : $6 }
    /^Private_(Clean|Dirty):/ { kb[name] += $2 }
    END { printf "    program %.1f, [heap] %.1f, anonymous %.1f, libraries %.1f MB\n",
                 kb["program"] / 1024, kb["[heap]"] / 1024, kb["anonymous"] / 1024, kb["libraries"] / 1024 }' "/proc/$1/smaps"
}

# The floors: a quiet JACK client with the program's ports, and an idle one.
if [ -n "$quiet_client" ]; then
  "$quiet_client" &
  quiet=$!
  pids+=($quiet)
  sleep 2
  echo "quiet JACK client, a MIDI input and two outputs (the floor of a client with the program's ports):"
  measure "$quiet"
  kill -TERM "$quiet" 2>/dev/null
  wait "$quiet" 2>/dev/null
fi
jack_midi_dump >/dev/null 2>&1 &
floor=$!
pids+=($floor)
sleep 2
echo "idle JACK client (jack_midi_dump: its JACK thread, and its main thread polling):"
measure "$floor"
echo "JACK server with the idle client:"
measure "$jack_server_pid"
kill -TERM "$floor" 2>/dev/null

if [ -n "$bare_window" ]; then
  "$bare_window" >/dev/null 2>&1 &
  bare=$!
  pids+=($bare)
  for _ in $(seq 100); do xdotool search --name "Bare Window" >/dev/null 2>&1 && break; sleep 0.1; done
  sleep 2
  echo "empty JUCE window, showing (the floor of a window):"
  measure "$bare"
  iconify $(xdotool search --name "Bare Window")
  sleep 2
  echo "empty JUCE window, iconified:"
  measure "$bare"
  kill -TERM "$bare" 2>/dev/null
fi

start_program "$program" || exit 1
sleep 8

echo "kiru-vazez at rest, window showing:"
measure "$program_pid"
memory "$program_pid"
iconify $(xdotool search --name "Kiru Vazez")
sleep 3
echo "kiru-vazez at rest, window iconified:"
measure "$program_pid"
memory "$program_pid"
echo "JACK server with kiru-vazez iconified:"
measure "$jack_server_pid"
