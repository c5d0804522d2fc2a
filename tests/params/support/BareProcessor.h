// A processor that only holds parameters, for tests of the parameter layer, and a listener that
// records what the host would hear from it.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>
#include <vector>

namespace halvek::test
{
class BareProcessor : public juce::AudioProcessor
{
public:
    const juce::String getName() const override { return "bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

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
