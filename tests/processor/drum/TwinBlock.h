// One block through two processors of the same kit, the same notes given to each: whether their
// outputs are the same to the bit, and where they first differ when not.
#pragma once

#include "tests/processor/drum/DrumFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace halvek::drums::testing
{
inline bool renderTwins (juce::AudioProcessor& first, juce::AudioProcessor& second, int n,
                         const std::vector<HostEvent>& notes, std::string& where)
{
    const int channels = first.getTotalNumOutputChannels();
    juce::AudioBuffer<float> a (channels, n), b (channels, n);
    juce::MidiBuffer midi;
    for (const auto& e : notes)
    {
        const std::uint8_t bytes[] = {e.status, e.data1, e.data2};
        midi.addEvent (bytes, 3, (int)e.frame);
    }
    juce::MidiBuffer copy (midi);
    first.processBlock (a, midi);
    second.processBlock (b, copy);
    for (int c = 0; c < channels; ++c)
        for (int t = 0; t < n; ++t)
            if (a.getSample (c, t) != b.getSample (c, t))
            {
                where = "channel " + std::to_string (c) + " frame " + std::to_string (t) + ": " +
                        std::to_string (a.getSample (c, t)) + " against " +
                        std::to_string (b.getSample (c, t));
                return false;
            }
    return true;
}
} // namespace halvek::drums::testing
