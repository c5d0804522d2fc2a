// A JACK client with one MIDI output port for the tests: messages queued on the test's thread go
// out in the next process cycle, at its first frame. For what jack_midiseq cannot play (controllers,
// other channels).
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>

namespace halvek::test
{
class JackMidiSender
{
public:
    explicit JackMidiSender (const char* clientName)
    {
        client = jack_client_open (clientName, JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        port = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (port == nullptr || jack_set_process_callback (client, &JackMidiSender::process, this) != 0 ||
            jack_activate (client) != 0)
        {
            jack_client_close (client);
            client = nullptr;
        }
    }

    ~JackMidiSender()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    JackMidiSender (const JackMidiSender&) = delete;
    JackMidiSender& operator= (const JackMidiSender&) = delete;

    bool isOpen() const { return client != nullptr; }
    juce::String portName() const
    {
        return port != nullptr ? juce::String (jack_port_name (port)) : juce::String();
    }
    bool connectTo (const juce::String& input) const
    {
        return client != nullptr && jack_connect (client, jack_port_name (port), input.toRawUTF8()) == 0;
    }

    // Any thread but the process thread; false when the queue is full.
    bool send (std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 < 1)
            return false;
        queue[(std::size_t)scope.startIndex1] = {status, data1, data2};
        return true;
    }

private:
    static int process (jack_nframes_t frames, void* self)
    {
        auto& sender = *static_cast<JackMidiSender*> (self);
        auto* buffer = jack_port_get_buffer (sender.port, frames);
        jack_midi_clear_buffer (buffer);
        while (sender.fifo.getNumReady() > 0)
        {
            const auto scope = sender.fifo.read (1);
            const auto& message = sender.queue[(std::size_t)scope.startIndex1];
            jack_midi_event_write (buffer, 0, message.data(), message.size());
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    juce::AbstractFifo fifo{64};
    std::array<std::array<std::uint8_t, 3>, 64> queue{};
};
} // namespace halvek::test
