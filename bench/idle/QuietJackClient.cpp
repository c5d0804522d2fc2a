// A JACK client that does the least a resting instrument's client can: a MIDI input and two audio
// outputs, whose callback counts the MIDI events and writes silence. Its CPU time at rest is the
// floor of a client with the program's ports on this machine: what the server's wake-up each period
// costs any such client. Runs until it is sent SIGTERM or SIGINT.
#include <jack/jack.h>
#include <jack/midiport.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace
{
jack_port_t* midiIn = nullptr;
jack_port_t* outputs[2] = {};

int process (jack_nframes_t frames, void*)
{
    (void)jack_midi_get_event_count (jack_port_get_buffer (midiIn, frames));
    for (auto* port : outputs)
        std::memset (jack_port_get_buffer (port, frames), 0, frames * sizeof (float));
    return 0;
}
} // namespace

int main()
{
    // The stop signals wait for the main thread alone (the client's threads inherit the mask).
    sigset_t stops;
    sigemptyset (&stops);
    sigaddset (&stops, SIGTERM);
    sigaddset (&stops, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stops, nullptr);
    jack_client_t* client = jack_client_open ("quiet-client", JackNoStartServer, nullptr);
    if (client == nullptr)
    {
        std::fprintf (stderr, "quiet-client: no JACK server\n");
        return 1;
    }
    midiIn = jack_port_register (client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    outputs[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    outputs[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (midiIn == nullptr || outputs[0] == nullptr || outputs[1] == nullptr ||
        jack_set_process_callback (client, process, nullptr) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "quiet-client: the ports or the callback were refused\n");
        jack_client_close (client);
        return 1;
    }
    int signal = 0;
    sigwait (&stops, &signal);
    jack_client_close (client);
    return 0;
}
