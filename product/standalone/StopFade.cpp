// The stop fade.
#include "product/standalone/StopFade.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace halvek
{
// Fades audio out across two threads: fadeOut sets the sample counts and waits, while apply scales
// each block and counts down.
void StopFade::fadeOut (double sampleRate, bool playing)
{
    if (!playing || remaining.load() >= 0)
        return;
    const int samples = std::max (1, (int) std::lround (sampleRate * fadeMs / 1000.0));
    // Stored before remaining, which apply reads first, so a fade it sees already has its length.
    length.store (samples);
    remaining.store (samples);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (remaining.load() > 0 && juce::Time::getMillisecondCounterHiRes() - start < maxWaitMs)
        juce::Thread::sleep (1);
}

void StopFade::apply (float* const* outputs, int numOutputs, int n) noexcept
{
    const int left = remaining.load();
    // Only a negative count passes audio through; at 0 the gain stays 0 until reset().
    if (left < 0)
        return;
    const float total = (float) length.load();
    for (int c = 0; c < numOutputs; ++c)
    {
        auto* out = outputs[c];
        if (out == nullptr)
            continue;
        for (int j = 0; j < n; ++j)
            out[j] *= std::max (0.0f, (float) (left - j) / total);
    }
    // The message thread may only have started a new fade in between if this one had ended.
    int expected = left;
    // At 48 kHz, 960 samples become 448 after a 512-sample block, then 0.
    remaining.compare_exchange_strong (expected, std::max (0, left - n));
}
} // namespace halvek
