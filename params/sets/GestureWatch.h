// Reports gestures on one parameter to a polling tick: whether a gesture is running, and that one
// ended since the last poll (seen exactly once).
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace halvek
{
class GestureWatch : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        active.exchange (starting);
        if (! starting)
            ended.exchange (true);
    }

    // True while a gesture runs, or once after one ended; clears the ended flag it reports.
    bool takeEdited() { return active.load() || ended.exchange (false); }

    std::atomic<bool> active { false };
    std::atomic<bool> ended { false };
};
} // namespace halvek
