// A JACK client with one audio input port for the tests: it notes the server's frame time of each
// onset it hears (the first sample past the threshold after `quiet` frames below it), in the
// process cycle the sound arrives in, so that a sound can be placed to the frame against the frame
// time a message was sent at.
#pragma once

#include "tests/product/standalone/OnePortClient.h"

#include <jack/jack.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace halvek::test
{
class JackOnsetRecorder
{
public:
    explicit JackOnsetRecorder (const char* clientName, float level = 0.005f, int quietFrames = 2400)
        : threshold (level), quiet (quietFrames),
          jack (clientName, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, &JackOnsetRecorder::process, this)
    {
    }

    bool isOpen() const { return jack.client != nullptr; }
    bool connectFrom (const juce::String& output) const
    {
        return isOpen() && jack_connect (jack.client, output.toRawUTF8(), jack_port_name (jack.port)) == 0;
    }

    // The frame times of the onsets heard so far (any thread).
    std::vector<std::uint32_t> onsets() const
    {
        const int n = std::min (count.load(), (int)found.size());
        return {found.begin(), found.begin() + n};
    }

    // Whether the last cycle ended after `quietFrames` below the threshold, so that a sound from
    // now on is heard as an onset (any thread). False until that much silence has come in.
    bool hearsOnsets() const { return listening.load(); }

private:
    static int process (jack_nframes_t frames, void* self)
    {
        auto& recorder = *static_cast<JackOnsetRecorder*> (self);
        const auto* samples = static_cast<const float*> (jack_port_get_buffer (recorder.jack.port, frames));
        const auto cycleStart = jack_last_frame_time (recorder.jack.client);
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            if (std::abs (samples[i]) <= recorder.threshold)
            {
                ++recorder.silent;
                continue;
            }
            if (recorder.silent > 0) // before the onset is counted: a reader that sees it sees this
                recorder.listening.store (false);
            if (recorder.silent >= recorder.quiet)
                if (const int n = recorder.count.load(); n < (int)recorder.found.size())
                {
                    recorder.found[(std::size_t)n] = cycleStart + i;
                    recorder.count.store (n + 1);
                }
            recorder.silent = 0;
        }
        recorder.listening.store (recorder.silent >= recorder.quiet);
        return 0;
    }

    const float threshold;
    const int quiet;
    int silent = 0; // a sound the recording starts in the middle of is no onset
    std::array<std::uint32_t, 256> found{};
    std::atomic<int> count{0};
    std::atomic<bool> listening{false};
    OnePortClient jack; // last: its callback starts once the rest is made
};
} // namespace halvek::test
