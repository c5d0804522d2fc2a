// A JACK client with one MIDI output port for the tests: messages queued on the test's thread go
// out in the next process cycle, at its first frame or at the frame asked for, and the server's
// frame time of the last one sent is kept. For what jack_midiseq cannot play (controllers, other
// channels, a note at a chosen frame of a cycle).
#pragma once

#include "tests/product/standalone/OnePortClient.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace halvek::test
{
class JackMidiSender
{
public:
    explicit JackMidiSender (const char* clientName)
        : jack (clientName, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, &JackMidiSender::process, this)
    {
    }

    bool isOpen() const { return jack.client != nullptr; }
    juce::String portName() const
    {
        return jack.port != nullptr ? juce::String (jack_port_name (jack.port)) : juce::String();
    }
    bool connectTo (const juce::String& input) const
    {
        return isOpen() && jack_connect (jack.client, jack_port_name (jack.port), input.toRawUTF8()) == 0;
    }

    // Any thread but the process thread; false when the queue is full. `frame` is the frame of the
    // cycle it goes out at (at the last one of a shorter cycle; never before one queued earlier).
    bool send (std::uint8_t status, std::uint8_t data1, std::uint8_t data2, std::uint32_t frame = 0)
    {
        const auto scope = fifo.write (1);
        if (scope.blockSize1 < 1)
            return false;
        queue[(std::size_t)scope.startIndex1] = {{status, data1, data2}, frame};
        return true;
    }

    // The server's frame time of the last message sent and how many have been sent (any thread).
    std::uint32_t lastSentFrame() const { return sentFrame.load(); }
    int sentCount() const { return sent.load(); }

private:
    static int process (jack_nframes_t frames, void* self)
    {
        auto& sender = *static_cast<JackMidiSender*> (self);
        auto* buffer = jack_port_get_buffer (sender.jack.port, frames);
        jack_midi_clear_buffer (buffer);
        const auto cycleStart = jack_last_frame_time (sender.jack.client);
        jack_nframes_t at = 0;
        while (sender.fifo.getNumReady() > 0)
        {
            const auto scope = sender.fifo.read (1);
            const auto& message = sender.queue[(std::size_t)scope.startIndex1];
            at = std::min (std::max (at, (jack_nframes_t)message.frame), frames - 1);
            if (jack_midi_event_write (buffer, at, message.bytes.data(), message.bytes.size()) == 0)
            {
                sender.sentFrame.store (cycleStart + at);
                sender.sent.fetch_add (1);
            }
        }
        return 0;
    }

    struct Queued
    {
        std::array<std::uint8_t, 3> bytes{};
        std::uint32_t frame = 0;
    };
    juce::AbstractFifo fifo{64};
    std::array<Queued, 64> queue{};
    std::atomic<std::uint32_t> sentFrame{0};
    std::atomic<int> sent{0};
    OnePortClient jack; // last: its callback starts once the rest is made
};
} // namespace halvek::test
