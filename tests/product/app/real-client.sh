# Shared by the scripts that run the real program on a real audio server: a fresh home, a private
# jackd on its dummy backend at 48 kHz, a virtual display of its own and the program started on
# them. Sourced after `program` (and optionally `keep`, a folder that receives the work folder) is
# set; every server and client started here is stopped at exit.
set -u
work=$(mktemp -d)
failures=0
. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cleanup() {
  stop_all
  if [ -n "${keep:-}" ]; then mkdir -p "$keep" && cp -r "$work"/. "$keep"/; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A fresh home: nothing of the user's is read or written.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
       XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/run
export KIRU_VAZEZ_KITS=$work/kits KIRU_VAZEZ_GROOVES=$work/grooves HALVEK_VAZEZ_CACHE=$work/cache
export HALVEK_VAZEZ_APP_CONFIG=$work/app/config.xml KIRU_CONTENT_MANIFEST=http://127.0.0.1:9 HALVEK_PROMO_URL=http://127.0.0.1:9
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$KIRU_VAZEZ_KITS" "$work/empty-kits"
chmod 700 "$XDG_RUNTIME_DIR"
settings=$XDG_CONFIG_HOME/Halvek/Kiru\ Vazez/Kiru\ Vazez.settings

. "$(dirname "${BASH_SOURCE[0]}")/jack-server.sh"
for _ in $(seq 600); do start_server && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || { echo "FAIL: jackd did not start"; cat "$work/jackd.log"; exit 1; }

# The display.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")

# Starts the program (its output in program-$1.log) and waits until its JACK ports are there, for
# up to $2 tenths of a second (200 when not given). With `file_limit_kib` set, no file the program
# writes may grow past that many KiB, as on a disk that is all but full (writes past it fail).
program_pid=
file_limit_kib=
start_program() {
  if [ -n "$file_limit_kib" ]; then
    bash -c 'trap "" XFSZ; ulimit -f "$1"; exec "$0"' "$program" "$file_limit_kib" >"$work/program-$1.log" 2>&1 &
  else
    "$program" >"$work/program-$1.log" 2>&1 &
  fi
  program_pid=$!
  pids+=("$program_pid")
  for _ in $(seq "${2:-200}"); do
    jack_lsp 2>/dev/null | grep -q '^kiru-vazez:midi_in$' && jack_lsp 2>/dev/null | grep -q '^kiru-vazez:out_1$' && return 0
    sleep 0.1
  done
  echo "FAIL: the program's JACK ports did not appear ($1 start)"; jack_lsp; cat "$work/program-$1.log"; exit 1
}

# jack_midiseq looping three notes one second apart into the program's JACK MIDI input; its
# process id in `seq_pid`.
seq_pid=
start_pattern() {
  jack_midiseq e2e-seq 144000 0 36 12000 48000 38 12000 96000 42 12000 >/dev/null 2>&1 &
  seq_pid=$!
  pids+=("$seq_pid")
  for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^e2e-seq:out$' && break; sleep 0.1; done
  jack_connect e2e-seq:out kiru-vazez:midi_in || fail "jack_connect"
}
stop_pattern() {
  kill -TERM "$seq_pid" 2>/dev/null
  wait "$seq_pid" 2>/dev/null
}

# SIGTERM, then up to $2 tenths of a second for the program to end (100 when not given); it must
# end with code 0. $1 names the start.
quit_program() {
  kill -TERM "$program_pid"
  for _ in $(seq "${2:-100}"); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not quit on SIGTERM ($1 start)"
  wait "$program_pid"
  local code=$?
  [ "$code" -eq 0 ] || fail "the program exited with $code after SIGTERM ($1 start)"
}
