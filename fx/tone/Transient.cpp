// The transient shaper's update and its two per-sample paths.
#include "fx/tone/Transient.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/dynamics/ChoiceIndex.h"
#include "fx/tone/TransientVoicings.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Scales each stereo sample pair by one gain derived from the louder channel. process picks up
// changed parameters through update, which reloads the voicing table when needed and turns the
// controls into amounts and gains, and then runs one of two paths. The differential path asks the
// detector for attack and sustain signals and can soft-clip the result; the classic path
// crossfades two fixed gains with its own envelopes. Both take the output gain from
// forEachOutputGain.
double amountOf (double value, double positiveScale, double positiveExponent, double negativeScale,
                 double negativeExponent) noexcept
{
    const double a = std::clamp (value / 100.0, -1.0, 1.0);
    // The sign picks scale and exponent, and pow sees only the magnitude, because a negative base
    // with a fractional exponent gives NaN. A value of -50 yields -negativeScale *
    // 0.5^negativeExponent.
    return a >= 0.0 ? positiveScale * std::pow (a, positiveExponent)
                    : -negativeScale * std::pow (-a, negativeExponent);
}
} // namespace

Transient::Transient()
{
    // Gives the object usable coefficients from the start. The voicing waits for the first process
    // call, when a derived class's adjustVoicing can be reached.
    prepare (48000.0, 0);
}

void Transient::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

void Transient::prepare (double rate, std::int32_t)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const auto c = [this] (double ms) { return TransientDetector::coefficient (ms, sampleRate); };
    e1Attack = c (0.5);
    e1Release = c (30.0);
    e2Attack = c (10.0);
    e2Release = c (25.0);
    gateSmoothing = c (0.5);
    e1 = e2 = gate = 0.0;
    // Forces update to load the table again, since the detector's coefficients depend on the rate.
    loaded = -1;
    outputGain.rampLength = GainRamp::ownLengthAt (sampleRate);
    outputKnown = false;
    params.markChanged();
}

bool Transient::restsAfter (std::int64_t quietFrames) const noexcept
{
    // Classic: its envelopes' 30 ms and 25 ms releases; Differential: the voicing's peak hold and
    // release, envelope releases and output falls.
    double slowestMs = 30.0;
    // These are the entries the detector uses as release, rise and fall times; envelope attacks
    // are left out because silence only lets envelopes fall. Classic needs 30 * 30 ms, or 43200
    // frames at 48000 Hz.
    if (!classic && loaded >= 0)
        for (const int i : {1, 4, 7, 8, 10, 14, 15, 19})
            slowestMs = std::max (slowestMs, (double)table[(std::size_t)i]);
    const double holdMs = classic || loaded < 0 ? 0.0 : (double)table[0];
    return (double)quietFrames >= (holdMs + 30.0 * slowestMs) * 0.001 * sampleRate;
}

void Transient::reset() noexcept
{
    e1 = e2 = gate = 0.0;
    differential.clear();
}

void Transient::update (std::uint8_t request, std::int32_t count) noexcept
{
    const int v = choiceIndex (params[voicing], 3);
    if (v != loaded)
    {
        table = transientVoicing (v);
        // Must come before configure, which copies the table into the detector.
        adjustVoicing (table);
        differential.configure (table, sampleRate);
        // An entry of 0 means no clipping, not a ceiling at 0 dB; -6 gives a ceiling of about
        // 0.501.
        clipCeiling = table[29] != 0.0f ? std::pow (10.0, table[29] / 20.0) : 0.0;
        loaded = v;
    }
    const double a = params[attack], s = params[sustain];
    // 0.12 dB per unit: 100 gives 12 dB, a gain of about 3.98.
    attackGain = std::pow (10.0, 0.12 * a / 20.0);
    sustainGain = std::pow (10.0, 0.12 * s / 20.0);
    // The first value after prepare is taken at once.
    outputLevel = std::pow (10.0, params[output] / 20.0);
    outputGain.setTarget (outputKnown ? request : std::uint8_t (1), count, (float)outputLevel);
    outputKnown = true;
    attackAmount = amountOf (a, table[21], table[23], table[22], table[24]);
    sustainAmount = amountOf (s, table[25], table[27], table[26], table[28]);
    classic = nearestInteger (params[mode]) == 1;
}

void Transient::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    zeroUnsafeSamples (channels, 2, frames);
    if (params.takeChanges (*this))
        update (rampMode, rampLength);
    if (classic)
        processClassic (left, right, frames);
    else
        processDifferential (left, right, frames);
}

void Transient::processDifferential (float* left, float* right, std::int32_t frames) noexcept
{
    const double c = clipCeiling, q = table[30];
    float* const channels[2] = {left, right};
    forEachOutputGain (frames,
                       [&] (std::int32_t i, double output)
                       {
                           // Both channels are read before either is overwritten, and the detector
                           // must step before its attack and sustain are used for this sample.
                           differential.step (std::max (std::fabs (left[i]), std::fabs (right[i])));
                           const double gain = std::pow (10.0, (attackAmount * differential.attack() +
                                                                sustainAmount * differential.sustain()) /
                                                                   20.0) *
                                               output;
                           for (float* x : channels)
                           {
                               double y = x[i] * gain;
                               // The magnitude cannot exceed c. An input equal to c comes out at
                               // 0.762 c for q = 1 and 0.873 c for q = 2.
                               if (c > 0.0)
                                   y = std::copysign (
                                       c * std::pow (std::tanh (std::pow (std::fabs (y) / c, q)), 1.0 / q),
                                       y);
                               x[i] = (float)y;
                           }
                       });
}

void Transient::processClassic (float* left, float* right, std::int32_t frames) noexcept
{
    forEachOutputGain (frames,
                       [&] (std::int32_t i, double output)
                       {
                           const double x = std::max (std::fabs (left[i]), std::fabs (right[i]));
                           e1 += (x - e1) * (x > e1 ? e1Attack : e1Release);
                           e2 += (e1 - e2) * (e1 > e2 ? e2Attack : e2Release);
                           // The slower e2 trails e1, so their ratio rises on a hit. With e1 =
                           // 0.66 and e2 = 0.4, b is 0.55 and the gate heads for 0.889; a steady
                           // level gives 0, the pure sustain gain. The 1e-6 bound avoids dividing
                           // by zero in silence.
                           const double b = e2 > 1e-6 ? std::max (0.0, e1 / e2 - 1.1) : 0.0;
                           gate += ((1.0 - std::exp (-4.0 * b)) - gate) * gateSmoothing;
                           const double gain = (gate * attackGain + (1.0 - gate) * sustainGain) * output;
                           left[i] = (float)(left[i] * gain);
                           right[i] = (float)(right[i] * gain);
                       });
}

template <typename PerSample>
void Transient::forEachOutputGain (std::int32_t frames, PerSample&& perSample) noexcept
{
    float values[GainRamp::chunk];
    for (std::int32_t start = 0; start < frames; start += GainRamp::chunk)
    {
        const std::int32_t k = std::min (GainRamp::chunk, frames - start);
        // A settled gain is the exact one; the ramp gives the values on the way.
        const bool ramping = outputGain.ramping();
        outputGain.render (values, k);
        for (std::int32_t i = 0; i < k; ++i)
            perSample (start + i, ramping ? (double)values[i] : outputLevel);
    }
}
} // namespace halvek::fx
