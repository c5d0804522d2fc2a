// The Differential detector's per-sample steps.
#include "fx/tone/TransientDetector.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
// Turns one level per sample into smoothed attack and sustain signals. A held peak feeds four
// envelopes, and the decibel ratios of two pairs of them drive the outputs. configure must come
// before step, as it derives the coefficients from the voicing; it also clears the running state.
double TransientDetector::coefficient (double ms, double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    return 1.0 - std::exp (-1.0 / (std::max (ms, 0.05) * 0.001 * rate));
}

void TransientDetector::configure (const TransientVoicing& voicing, double sampleRate) noexcept
{
    const double fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = voicing[i];
    holdLength = (std::int32_t)std::lround (fs * v[0] / 1000.0);
    floorLevel = std::pow (10.0, v[11] / 20.0);
    const auto c = [fs] (double ms) { return coefficient (ms, fs); };
    peakRelease = c (v[1]);
    envelopeAttack = {c (v[2]), c (v[3]), c (v[6]), c (v[20] > 0.0 ? v[20] : v[6])};
    envelopeRelease = {c (v[4]), c (v[19] > 0.0 ? v[19] : v[4]), c (v[7]), c (v[8])};
    rise = c (v[10]);
    attackFall = c (v[14] > 0.0 ? v[14] : v[10]);
    sustainFall = c (v[15] > 0.0 ? v[15] : v[10]);
    clear();
}

void TransientDetector::clear() noexcept
{
    holdCounter = 0;
    peak = attackOut = sustainOut = 0.0;
    envelopes = {};
}

void TransientDetector::step (double x) noexcept
{
    // An equal peak also restarts the hold; release begins only after holdLength quieter samples.
    if (x >= peak)
    {
        peak = x;
        holdCounter = holdLength;
    }
    else if (holdCounter > 0)
        --holdCounter;
    else
        peak += (x - peak) * peakRelease;

    for (std::size_t k = 0; k < 4; ++k)
    {
        auto& e = envelopes[k];
        e += (peak - e) * (e < peak ? envelopeAttack[k] : envelopeRelease[k]);
    }

    // The floor keeps the logarithm finite in silence, where the ratio is 1 and r1 is 0 dB.
    const double r1 = 20.0 * std::log10 ((envelopes[0] + floorLevel) / (envelopes[1] + floorLevel));
    const double a = std::clamp ((r1 - v[12]) / v[5], -v[16] / v[5], 1.0);
    attackOut += (a - attackOut) * (a > attackOut ? rise : attackFall);

    const double r2 = 20.0 * std::log10 ((envelopes[3] + floorLevel) / (envelopes[2] + floorLevel));
    const double s = std::clamp (r2 / v[9], -v[17] / v[9], 1.0);
    // Attack holds sustain back: with attackOut 0.5 and v[18] 0.8, 0.6 of s remains. Negative
    // attack does not boost it.
    double m = (1.0 - std::max (0.0, attackOut) * v[18]) * s;
    if (v[13] != 0.0)
        m -= a * v[13];
    sustainOut += (m - sustainOut) * (m > sustainOut ? rise : sustainFall);
}
} // namespace halvek::fx
