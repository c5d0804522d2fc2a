// A processor for the player tests: a main stereo output, a second stereo bus and two mono buses
// (the three extra buses start disabled, as the holder leaves them), whose channel c plays the
// constant 2^c, so that any sum of channels on a device output names the channels in it. It keeps
// a state text for the holder's save and restore.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace halvek::test
{
class ChannelValuesProcessor : public juce::AudioProcessor
{
public:
    ChannelValuesProcessor()
        : AudioProcessor (BusesProperties()
                              .withOutput ("Main", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Bus 2", juce::AudioChannelSet::stereo(), false)
                              .withOutput ("Mono A", juce::AudioChannelSet::mono(), false)
                              .withOutput ("Mono B", juce::AudioChannelSet::mono(), false))
    {
    }

    static float valueOf (int channel) { return (float) (1 << channel); }

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    void prepareToPlay (double, int) override { prepared = true; }
    void releaseResources() override { prepared = false; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        blocks.fetch_add (1);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), valueOf (c), buffer.getNumSamples());
    }

    const juce::String getName() const override { return "Channel values"; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& data) override { data.append (state.toRawUTF8(), state.getNumBytesAsUTF8()); }
    void setStateInformation (const void* data, int size) override { state = juce::String::fromUTF8 ((const char*) data, size); }

    juce::String state{"defaults"};
    std::atomic<bool> prepared{false};
    std::atomic<int> blocks{0};
};
} // namespace halvek::test
