// The drum processor as a product layer would derive it, without an editor, built from the
// minimal product with the output counts a test needs.
#pragma once

#include "processor/drum/DrumProcessor.h"

namespace halvek::drums::testing
{
// The processor a product layer would derive, without an editor.
class TestDrumProcessor : public DrumProcessor
{
public:
    explicit TestDrumProcessor (DrumProduct product) : DrumProcessor (std::move (product), 0) {}

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    using DrumProcessor::setRenderClock;
    using ProcessorBase::bypassLineSet;
};

// The minimal product with the given output counts.
inline DrumProduct testProduct (int stereo = 1, int mono = 0)
{
    auto product = minimalProduct();
    product.stereoOutputs = stereo;
    product.monoOutputs = mono;
    return product;
}

} // namespace halvek::drums::testing
