// A tiny processor on the processor base for its tests: a clock moved by hand, a host-bypass
// parameter, a flags word and a render that records what it was told.
#pragma once

#include "processor/base/ProcessorBase.h"

#include <functional>
#include <optional>
#include <stdexcept>

namespace halvek::test
{
// Milliseconds as the processor base sees them; tests set and advance it.
struct ManualClock
{
    static inline double nowMs = 1000.0;
    static double read() { return nowMs; }
};

inline ProcessorBase::BusSpec stereoOutputOnly()
{
    return ProcessorBase::BusSpec{{juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo()}};
}

class TestProcessor : public ProcessorBase
{
public:
    explicit TestProcessor (BusSpec spec = stereoOutputOnly())
        : ProcessorBase ("Test Drums", std::move (spec))
    {
        setClock (&ManualClock::read);
        hostFlags = &flags;
        bypass = new juce::AudioParameterBool ({"bypass", 1}, "Bypass", false);
        addParameter (bypass);
    }

    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++renders;
        seen = getBlockStart();
        lateSeen = isCallbackLate();
        denormalsOffInRender = juce::FloatVectorOperations::areDenormalsDisabled();
        if (renderFill)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), *renderFill,
                                                   buffer.getNumSamples());
        if (duringRender)
            duringRender();
        if (acknowledgeInRender)
            acknowledgedInRender = acknowledgeChanges();
        ManualClock::nowMs += renderMs;
        if (throwInRender)
            throw std::runtime_error ("render failed");
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    // Runs one host callback of n samples that starts gapMs after the previous one.
    void runBlock (int n, double gapMs = 5.0)
    {
        ManualClock::nowMs += gapMs;
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();
        juce::MidiBuffer midi;
        processBlock (buffer, midi);
    }

    using ProcessorBase::ackedHard;
    using ProcessorBase::ackedSoft;
    using ProcessorBase::acknowledgeChanges;
    using ProcessorBase::bypassLineSet;
    using ProcessorBase::hostFlags;
    using ProcessorBase::prepareBypassLatency;
    using ProcessorBase::softBypass;
    using ProcessorBase::softBypassRampMs;

    std::uint32_t flags = 0;
    juce::AudioParameterBool* bypass = nullptr;

    int renders = 0;
    BlockStart seen;
    bool lateSeen = false;
    bool denormalsOffInRender = false;
    double renderMs = 0.0;
    bool throwInRender = false;
    bool acknowledgeInRender = false;
    bool acknowledgedInRender = false;
    std::function<void()> duringRender;
    std::optional<float> renderFill; // what the render writes to every channel; nothing when empty
};
} // namespace halvek::test
