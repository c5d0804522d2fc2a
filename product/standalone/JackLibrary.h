// The calls of libjack's C API that the program's JACK clients use (the audio device and the MIDI
// input), looked up once in the library loaded at run time, so that the program starts and runs
// without JACK. libjack's own messages go to a sink the application installs, not the terminal.
// Included only by the sources of this folder: its headers are libjack's.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <juce_core/juce_core.h>

namespace halvek::jack
{
struct Library
{
    decltype (&jack_client_open) clientOpen = nullptr;
    decltype (&jack_client_close) clientClose = nullptr;
    decltype (&jack_get_client_name) clientName = nullptr;
    decltype (&jack_get_ports) getPorts = nullptr;
    decltype (&jack_free) free = nullptr;
    decltype (&jack_port_register) portRegister = nullptr;
    decltype (&jack_port_unregister) portUnregister = nullptr;
    decltype (&jack_port_name) portName = nullptr;
    decltype (&jack_port_get_latency_range) latencyRange = nullptr;
    decltype (&jack_connect) connect = nullptr;
    decltype (&jack_port_get_connections) portConnections = nullptr;
    decltype (&jack_set_process_callback) setProcess = nullptr;
    decltype (&jack_set_buffer_size_callback) setBufferSizeCallback = nullptr;
    decltype (&jack_set_xrun_callback) setXrunCallback = nullptr;
    decltype (&jack_on_shutdown) onShutdown = nullptr;
    decltype (&jack_activate) activate = nullptr;
    decltype (&jack_deactivate) deactivate = nullptr;
    decltype (&jack_port_get_buffer) portBuffer = nullptr;
    decltype (&jack_midi_get_event_count) eventCount = nullptr;
    decltype (&jack_midi_event_get) eventGet = nullptr;
    decltype (&jack_last_frame_time) lastFrameTime = nullptr;
    decltype (&jack_get_buffer_size) bufferSize = nullptr;
    decltype (&jack_set_buffer_size) setBufferSize = nullptr;
    decltype (&jack_get_sample_rate) sampleRate = nullptr;
    decltype (&jack_set_error_function) setErrorFunction = nullptr;
    decltype (&jack_set_info_function) setInfoFunction = nullptr;
    // Optional: null where the library lacks it (the port listings are then asked for each time).
    decltype (&jack_set_port_registration_callback) setPortRegistration = nullptr;

    // The library, or null when libjack is missing or lacks one of the calls.
    static const Library* load();
};

// Where libjack's messages go (any thread); null drops them.
void setMessageSink (void (*sink) (const char*));

// The full names of the ports connected to `port`, one of `client`'s own.
juce::StringArray connectionsOf (const Library& api, void* port);
// Connects each of `sources` to `client`'s input `port`; a source that is gone is left out.
void connectFrom (const Library& api, void* client, const juce::StringArray& sources, void* port);
} // namespace halvek::jack
