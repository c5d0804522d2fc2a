// A processor that only holds parameters, for tests of the parameter layer, and a listener that
// records what the host would hear from it.
#pragma once

#include "params/list/ParameterStore.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace halvek::test
{
// The internal parameter store is exactly such a processor: parameters, no audio, no state.
using BareProcessor = ParameterStore;

// Records the host notifications of one processor: value changes and gestures by parameter index.
class HostEar : public juce::AudioProcessorListener
{
public:
    explicit HostEar (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostEar() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.emplace_back (index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        gestures.emplace_back (index, true);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        gestures.emplace_back (index, false);
    }

    std::vector<std::pair<int, float>> changes;
    std::vector<std::pair<int, bool>> gestures;

private:
    juce::AudioProcessor& processor;
};
} // namespace halvek::test
