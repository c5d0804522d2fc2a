// What the header and footer read of the processor besides its settings: the sample memory of
// the playing and the parked kit, the one-line load readout, and the processor's two output peak
// slots as a level meter's source. Message thread.
#pragma once

#include "core/meters/PeakSource.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace halvek::drums
{
class DrumProcessor;

// Decimal megabytes of sample data held by the playing and the parked kit. A pool another thread
// holds answers its last total, so this never waits.
double sampleMemoryMegabytes (DrumProcessor& processor);

// Nearest integer, a half to the even neighbour.
long long roundHalfEven (double value);

// "CPU 37% · Voices 12 · 840 MB" from the load fraction, the voices and the megabytes.
juce::String loadReadout (float load, int voices, double megabytes);
// The separator of the readout's three parts: a space, a middle dot and a space.
juce::String readoutSeparator();

// The left and right output peaks the render raises (each kept twice: pending, then its own).
class OutputPeaks final : public PeakSource
{
public:
    explicit OutputPeaks (std::array<std::atomic<float>, 4>& words) : peaks (words) {}
    int channels() const noexcept override { return 2; }
    float takePeak (int channel) noexcept override;

private:
    std::array<std::atomic<float>, 4>& peaks;
};
} // namespace halvek::drums
