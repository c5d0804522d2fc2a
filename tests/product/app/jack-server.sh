# Sourced by the program tests and benchmarks after processes.sh, with `work` set. start_server
# starts jackd on its dummy backend (48 kHz, 256 frames) and adds it to `pids` (and sets
# `jack_server_pid`), under a name of the
# pool the test programs share (tests/support/JackServer.h says why), held by its lock (descriptor
# 8) until the script ends; a name whose server does not come up (another's server holds it) is
# given back and the next one tried. The server runs synchronously, as the test programs' servers do
# (JackServer.h says why), unless JACK_SERVER_MODE=async asks for the server as a user runs it.
export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
start_server() {
  local slot jack_pid
  for slot in 0 1 2 3; do
    exec 8>"/dev/shm/halvek-jack-$slot.lock"
    flock -n 8 || continue
    export JACK_DEFAULT_SERVER=halvek-jack-$slot
    local mode=(-S -t 2000)
    [ "${JACK_SERVER_MODE:-}" = async ] && mode=()
    setpriv --pdeathsig TERM jackd -n "$JACK_DEFAULT_SERVER" "${mode[@]}" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    for _ in $(seq 200); do
      kill -0 "$jack_pid" 2>/dev/null || break
      jack_lsp >/dev/null 2>&1 && break
      sleep 0.1
    done
    sleep 0.2
    if kill -0 "$jack_pid" 2>/dev/null && jack_lsp >/dev/null 2>&1; then
      pids+=("$jack_pid")
      jack_server_pid=$jack_pid
      return 0
    fi
    kill -TERM "$jack_pid" 2>/dev/null
    wait "$jack_pid" 2>/dev/null
    exec 8>&-
  done
  return 1
}
