// A drum processor of the minimal product without an editor, for benchmarks.
#pragma once

#include "processor/drum/DrumProcessor.h"

namespace halvek::bench
{
class BenchProcessor : public halvek::drums::DrumProcessor
{
public:
    explicit BenchProcessor (halvek::drums::DrumProduct product = halvek::drums::minimalProduct())
        : DrumProcessor (std::move (product), 0)
    {
    }
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};
} // namespace halvek::bench
