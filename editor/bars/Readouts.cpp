// The sample memory, the load readout and the output peaks.
#include "editor/bars/Readouts.h"

#include "processor/drum/DrumProcessor.h"

#include <cmath>

namespace halvek::drums
{
double sampleMemoryMegabytes (DrumProcessor& processor)
{
    std::uint64_t bytes = 0;
    // A missing kit or a kit without a pool adds nothing, so with neither loaded the total is 0.
    for (auto* kit : {processor.kitHost_.current(), processor.kitHost_.parkedKit()})
        if (kit != nullptr && kit->pool != nullptr)
            bytes += kit->pool->residentBytes();
    return (double) bytes / 1.0e6;
}

long long roundHalfEven (double value)
{
    return (long long) std::nearbyint (value); // the default rounding mode rounds halves to even
}

juce::String readoutSeparator()
{
    return juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
}

juce::String loadReadout (float load, int voices, double megabytes)
{
    // A load of 0.125 becomes 12.5 and prints as 12%, while 0.375 becomes 37.5 and prints as 38%.
    return "CPU " + juce::String (roundHalfEven ((double) load * 100.0)) + "%" + readoutSeparator() + "Voices " +
           juce::String (voices) + readoutSeparator() + juce::String (roundHalfEven (megabytes)) + " MB";
}

float OutputPeaks::takePeak (int channel) noexcept
{
    if (channel < 0 || channel > 1)
        return 0.0f;
    // The exchange reads and clears in one step, so a peak raised between a read and a separate
    // reset cannot be lost. Channel 0 takes slot 0 and channel 1 slot 2, the pending halves.
    return peaks[(std::size_t) channel * 2].exchange (0.0f, std::memory_order_relaxed);
}
} // namespace halvek::drums
