#!/usr/bin/env bash
# The real program quits cleanly while its audio device runs: on a private jackd, with jack_midiseq
# playing into its JACK MIDI input, SIGTERM ends it with code 0, twice in a row. Meant for the
# ThreadSanitizer build, whose runtime makes the program fail at exit (and says so in its output)
# when the audio callback raced with the teardown. Fresh home, no kit.
# Usage: standalone-quit.sh PROGRAM [KEEP_DIR]
program=$1
keep=${2:-}
. "$(dirname "$0")/real-client.sh"
export TSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/tsan-suppressions.txt ${TSAN_OPTIONS:-}"

for start in first second; do
  # A sanitized program starts slowly: up to 60 s for its ports, 30 s to quit.
  start_program "$start" 600
  start_pattern
  sleep 3
  quit_program "$start" 300
  stop_pattern
  if grep -q "ThreadSanitizer" "$work/program-$start.log"; then
    fail "ThreadSanitizer reported ($start start)"
    grep -A30 "WARNING: ThreadSanitizer" "$work/program-$start.log" | head -60
  fi
done
stop_all
[ $failures -eq 0 ] && echo "standalone quit: all checks passed"
exit $failures
