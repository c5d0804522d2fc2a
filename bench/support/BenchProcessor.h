// A drum processor of the minimal product without an editor, for benchmarks.
#pragma once

#include "processor/drum/DrumProcessor.h"

namespace halvek::bench
{
class BenchProcessor : public halvek::drums::DrumProcessor
{
public:
    BenchProcessor() : DrumProcessor (halvek::drums::minimalProduct(), 0) {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
};
} // namespace halvek::bench
