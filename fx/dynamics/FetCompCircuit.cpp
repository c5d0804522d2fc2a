// The FET circuit's settings from its seven parameters, and its post stage.
#include "fx/dynamics/FetCompCircuit.h"

#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;

// Knob travel as a share: 0 at position 1 or below, 0.5 at 4, 1 at 7 or above.
double positionShare (float position) noexcept
{
    return position < 1.0f ? 0.0 : (std::min (7.0, (double)position) - 1.0) / 6.0;
}
} // namespace

// The circuit values that the FET compressor's own defaults map to.
FetCompCircuit::FetCompCircuit() : CircuitModule<7> ({2.6f, -1.6f, 4.0f, 7.0f, 0.0f, 1.0f, 0.0f}) {}

// Built on the first call and shared by all instances. The settings, times and post stage read
// their constants through this virtual, so an override replaces the whole set.
const FetCompCircuit::Constants& FetCompCircuit::fittedConstants() const noexcept
{
    static const Constants constants;
    return constants;
}

// Interpolates geometrically from slowest to fastest, so a higher position is faster. The shape
// exponent puts most of the change near the top: 4.33 ms at position 1, still about 3.37 ms at 4,
// and 2 µs at 7.
double FetCompCircuit::attackTime (float position) const noexcept
{
    const auto& k = fittedConstants();
    const double u = positionShare (position);
    return k.attackSlowest * std::pow (k.attackFastest / k.attackSlowest, std::pow (u, k.attackShape));
}

// The same curve form as the attack, from 191 ms at position 1 to 13.4 ms at 7; "All" shortens
// both, to about 112 and 7.8 ms.
double FetCompCircuit::releaseTime (float position, bool all) const noexcept
{
    const auto& k = fittedConstants();
    const double v = positionShare (position);
    return k.releaseSlowest * std::pow (k.releaseFastest / k.releaseSlowest, std::pow (v, k.releaseShape)) *
           (all ? k.all.releaseMultiplier : k.normal.releaseMultiplier);
}

void FetCompCircuit::computeSettings (const Params& p, CircuitSettings& s) const noexcept
{
    const auto& k = fittedConstants();
    const long ri = nearestInteger (p[ratio]);
    const bool all = ri >= 4;
    const auto& column = all ? k.all : k.normal;

    s.detectorMode = 1;
    s.detectorAttack = k.detectorAttack;
    s.detectorRelease = k.detectorRelease;
    s.scHighPassHz = k.scHighPassHz;
    s.scLowShelfHz = k.scLowShelfHz;
    s.scLowShelfDb = k.scLowShelfDb;
    s.scHighShelfHz = k.scHighShelfHz;
    s.scHighShelfDb = k.scHighShelfDb;

    double threshold = k.allThreshold;
    double r = k.allRatio;
    if (!all)
    {
        // Negative indices use the first ratio.
        const double octaves = std::log2 (k.ratios[(std::size_t)std::clamp (ri, 0L, 3L)] / 4.0);
        // The nominal ratio only sets the place on the fitted curves. For 8:1, octaves is 1, the
        // threshold becomes -24.22 dB and the ratio about 16.5; 4:1 gives 8.94.
        threshold = k.thresholdPerOctave * octaves + k.thresholdOffset;
        r = k.ratioScale * std::pow (2.0, k.ratioExponent * octaves);
    }
    s.kneeDb = all ? k.allKnee : k.knee;
    // The qualified name is needed: inside this declaration a plain "attack" would mean the new
    // local variable, not the parameter index. The release below is alike.
    const double attack = attackTime (p[FetCompCircuit::attack]);
    const double release = releaseTime (p[FetCompCircuit::release], all);
    // A shorter release raises the threshold: by about 0.07 dB at 191 ms and 0.91 dB at 13.4 ms.
    s.thresholdDb = threshold + 20.0 * std::log10 (k.thresholdShift / release + 1.0);
    s.ratio = r;

    s.timing.nodes = 1;
    s.timing.capacitance = {1e-6, 1e-6, 1e-6};
    // With 1 µF, resistance times capacitance gives back the wanted time: 4.33 ms needs about 4334
    // ohms. A time of 0 or less becomes zero resistance.
    s.timing.chargeResistance[0] = attack > 0.0 ? attack / 1e-6 : 0.0;
    s.timing.dischargeResistance[0] = release > 0.0 ? release / 1e-6 : 0.0;
    s.timing.outputWeight = {1.0, 0.0, 0.0};
    s.memory.nodes = 1;
    s.memory.capacitance = {1e-6, 1e-6, 1e-6};
    s.memory.chargeResistance[0] = column.memoryChargeTime / 1e-6;
    s.memory.dischargeResistance[0] = column.memoryDischargeTime / 1e-6;
    s.memory.outputWeight = {1.0, 0.0, 0.0};

    // At 4:1 r equals ratioScale, so the power is 1 and the threshold 2.43 dB; at 8:1 it drops to
    // about 2.0 dB.
    s.memoryThresholdDb =
        all ? k.allMemoryThreshold
            : k.memoryThresholdScale * std::pow (k.ratioScale / r, k.memoryThresholdExponent);
    s.memoryFullScaleDb = column.memoryFullScaleDb;
    s.memoryRelease = column.memoryRelease;
    s.envelopeThreshold = column.envelopeThreshold;
    s.envelopeRise = column.envelopeRise;
    s.envelopeFall = column.envelopeFall;
    s.envelopeRelease = column.envelopeRelease;
    s.attackBoostFromDb = column.element.bendDb;
    // Grows with the fitted ratio: 0.74 at 4:1, about 1.55 at 8:1, and only 0.43 for "All", whose
    // ratio lies below ratioScale.
    s.attackBoost = k.attackBoostScale * std::pow (r / k.ratioScale, k.attackBoostExponent);

    s.topology = 0;
    s.elementType = 1;
    s.element = column.element;
    // Must follow the copy of the whole element, which would otherwise overwrite the user's value.
    s.element.harmonics = p[harmonics] <= -24.0f ? 0.0 : std::pow (10.0, p[harmonics] / 20.0);

    // Unity is at 20 dB, so the default 2.6 dB gives a gain of about 0.135.
    s.inputGain = std::pow (10.0, (p[input] - 20.0) / 20.0);
    s.outputGain = std::pow (10.0, p[output] / 20.0);
    // Kept fully wet because processPiece mixes in the dry signal itself, after the post stage.
    s.mix = 1.0;
}

float FetCompCircuit::gainReductionDb (float levelDb) const noexcept
{
    const double g = staticGainDb (levelDb);
    const double k = std::clamp ((double)param (mix), 0.0, 1.0);
    // The mix acts on linear gain: -20 dB at mix 0.5 gives 0.55, or -5.2 dB. The floor keeps the
    // logarithm finite when the gain reaches zero.
    return (float)(20.0 * std::log10 (std::max (1e-12, std::pow (10.0, g / 20.0) * k + 1.0 - k)));
}

void FetCompCircuit::prepare (double rate, int maximumBlock, int channels)
{
    CircuitModule<7>::prepare (rate, maximumBlock, channels);
    const auto& k = fittedConstants();
    const double g = std::exp (-twoPi * k.outputDcHz / rate);
    // Scales the DC blocker to unity gain at half the sample rate.
    dcA = (float)((1.0 + g) / 2.0);
    dcB = (float)g;

    // Low shelf of the audio EQ cookbook, shelf slope 1.
    const double a = std::pow (10.0, k.outputShelfDb / 40.0);
    const double w = twoPi * k.outputShelfHz / rate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
    const double root = 2.0 * std::sqrt (a) * alpha;
    const double a0 = (a + 1.0) + (a - 1.0) * cw + root;
    b0 = (float)(a * ((a + 1.0) - (a - 1.0) * cw + root) / a0);
    b1 = (float)(2.0 * a * ((a - 1.0) - (a + 1.0) * cw) / a0);
    b2 = (float)(a * ((a + 1.0) - (a - 1.0) * cw - root) / a0);
    a1 = (float)(-2.0 * ((a - 1.0) + (a + 1.0) * cw) / a0);
    a2 = (float)(((a + 1.0) + (a - 1.0) * cw - root) / a0);

    post = {};
    // A piece has to fit in this length, or its end would wrap round and overwrite its own start
    // before it is read.
    for (auto& line : dryLines)
        line.assign ((std::size_t)std::max (1, maximumBlock) + 64, 0.0f);
    position = 0;
    enhancerAmount = (float)k.enhancerAmount;
    enhancerLow = (float)(1.0 - std::exp (-twoPi * k.enhancerHz / rate));
    enhancerEnvelope = (float)(1.0 - std::exp (-1.0 / (0.05 * rate)));
}

void FetCompCircuit::reset() noexcept
{
    CircuitModule<7>::reset();
    // The dry lines can keep their contents, since processPiece writes each stretch before reading
    // it.
    post = {};
}

void FetCompCircuit::processPiece (float* left, float* right, int frames) noexcept
{
    const int length = (int)dryLines[0].size();
    if (length == 0)
    {
        // Before prepare there are no dry lines, so the post stage and this mix are left out.
        CircuitModule<7>::processPiece (left, right, frames);
        return;
    }
    float* channels[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c)
        if (channels[c] != nullptr)
            for (int j = 0; j < frames; ++j)
                dryLines[c][(std::size_t) ((position + j) % length)] = channels[c][j];

    CircuitModule<7>::processPiece (left, right, frames);

    const auto& p = snapshot();
    // The same switch-off point as in computeSettings, so -24 dB silences the enhancer together
    // with the element's harmonics.
    const float harmonicsGain = p[harmonics] <= -24.0f ? 0.0f : std::pow (10.0f, p[harmonics] / 20.0f);
    const float enhance = enhancerAmount * harmonicsGain;
    const float m = std::clamp (p[mix], 0.0f, 1.0f);
    for (std::size_t c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        if (x == nullptr)
            continue;
        auto& st = post[c];
        for (int j = 0; j < frames; ++j)
        {
            const float y = x[j];
            const float z = (y - st.dcIn) * dcA + dcB * st.dcOut;
            st.dcIn = y;
            st.dcOut = z;
            float w = b0 * z + st.s1;
            // s1 takes the old s2, so s2 must be updated after it.
            st.s1 = b1 * z - a1 * w + st.s2;
            st.s2 = b2 * z - a2 * w;
            if (enhance != 0.0f)
            {
                // Low-frequency enhancer: a 30 Hz band pushed up by its own level.
                st.low += (w - st.low) * enhancerLow;
                const float level = std::abs (st.low);
                // The envelope jumps up with the level and falls over 50 ms. The level divided by
                // it is near 1 at peaks and small near zero crossings, which bends the waveform;
                // 1e-6 avoids dividing by zero in silence.
                const float e =
                    level > st.envelope ? level : st.envelope + (level - st.envelope) * enhancerEnvelope;
                st.envelope = e;
                w += st.low * enhance * level / (e + 1e-6f);
            }
            const float dry = dryLines[c][(std::size_t) ((position + j) % length)];
            x[j] = w * m + dry * (1.0f - m);
        }
    }
    // Moves on only after both channels, which share the position, have read their dry samples.
    position = (position + frames) % length;
}
} // namespace halvek::fx
