// The tube drive's coefficient update, oversampled stage and bypass delay.
#include "fx/tone/TubeDrive.h"

#include "fx/dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// NaN reads as `low`.
double clampTo (double x, double low, double high) noexcept
{
    return x > low ? std::min (x, high) : low;
}
} // namespace

TubeDrive::TubeDrive() = default;

TubeDrive::ModelConstants TubeDrive::modelConstants() const noexcept
{
    // The initialisers are positional: the drive curve, the triode voicing, the pentode voicing,
    // then the overdrive gain, the overdrive high-pass and the output high-pass. Both pentode bias
    // slopes are 0, so Bias has no effect in that mode.
    return {
        {-5.039f, 3.036f, 9.635f, 19.95f, 26.23f},
        {0.0f, -0.318f, 1.0f, 1.234f, 5.223f, 1.008f, 1.1f, 0.5794f, 0.2144f, 32.75f, 0.029f, 20.3f, 3.13f,
         1.401f, 197.9f, -0.016f},
        {7.906f, -0.7661f, 1.0f, 2.844f, 3.54f, 0.0f, 0.0f, 1.381f, 0.1379f, 32.75f, 0.0061f, 63.58f, 5.0f,
         1.86f, 203.8f, -1.879f},
        26.04f,
        55.0f,
        25.0f,
    };
}

double TubeDrive::curve (double u, double clipPositive, double clipNegative, double knee) noexcept
{
    // Zero takes the positive scale and comes out as zero. Both scales must be nonzero.
    const double j = u >= 0.0 ? clipPositive : clipNegative;
    const double a = std::fabs (u) / j;
    // Far past the knee the curve sits at +-J; the power would overflow long before.
    if (a > 1e8)
        return std::copysign (j, u);
    // At |u| = J the result is J / 2^(1/p): the triode's positive side, with J = 1 and p = 5.223,
    // gives about 0.876 for u = 1.
    return u / std::pow (std::pow (a, knee) + 1.0, 1.0 / knee);
}

double TubeDrive::stageCurve (double u) const noexcept
{
    return curve (u, voice.clipPositive, voice.clipNegative, voice.knee);
}

void TubeDrive::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

void TubeDrive::prepare (double rate, std::int32_t)
{
    sampleRate = rate;
    // The virtual table is read here and not in the constructor, where a derived class's override
    // would not yet be reached.
    model = modelConstants();
    clearSignalState();
    inputRamp.rampLength = throughRamp.rampLength = GainRamp::ownLengthAt (rate);
    // Makes the next coefficient update jump to its gains, and marking the parameters changed
    // makes that update run in the next process call even if no control has moved.
    gainsKnown = false;
    params.markChanged();
}

void TubeDrive::reset() noexcept
{
    clearSignalState();
}

void TubeDrive::clearSignalState() noexcept
{
    for (auto& o : oversamplers)
        o.reset();
    // Only signal memory is cleared; coefficients, gains and ramps stay, so reset needs no new
    // coefficient update.
    sigma = rho = odInput = odOutput = {};
    for (Filter* f : {&highPass, &lowShelf, &highShelf})
        f->state = {};
    bypassLine.clear();
}

void TubeDrive::updateCoefficients() noexcept
{
    // Mode rounds to the nearer voicing, so 0.5 and above select the pentode and NaN selects the
    // triode.
    voice = std::lround (clampTo (params[mode], 0.0, 1.0)) > 0 ? model.pentode : model.triode;
    overdriveOn = params[overdrive] >= 0.5f;

    const double g = clampTo (params[drive], 0.0, 1.0) * 4.0;
    // Capping the index at 3 keeps i + 1 inside the five points. Drive 0.3 gives g = 1.2 and i =
    // 1, hence 3.036 + 0.2 x 6.599 = 4.356 dB; drive 1 gives i = 3 with a fraction of 1, the last
    // point.
    const int i = std::min ((int)g, 3);
    const auto& c = model.driveCurve;
    const double db = c[(std::size_t)i] + (c[(std::size_t)i + 1] - c[(std::size_t)i]) * (g - i) +
                      voice.gainOffset + (overdriveOn ? model.overdriveGain : 0.0);
    gin = std::pow (10.0, db / 20.0);

    const double b = clampTo (params[bias], -1.0, 1.0);
    // With the triode's slopes both directions of Bias raise the operating point from -0.318: to
    // 0.782 at +1 and to 0.69 at -1.
    v = voice.operatingPoint + (b >= 0.0 ? b * voice.biasUp : -b * voice.biasDown);
    // The stage's output at rest, subtracted from every oversampled result so that silence stays
    // at zero whatever the bias.
    sv = stageCurve (v);
    // Central difference of the curve at the operating point. Dividing the output gain by gin
    // times this slope cancels the small-signal gain; the 0.001 floor bounds the division where
    // the curve is nearly flat.
    const double slope = (stageCurve (v + 1e-4) - stageCurve (v - 1e-4)) / 2e-4;
    // The Output control is held to its range so no setting can make the gain overflow.
    gout = std::pow (10.0, clampTo (params[output], -24.0, 12.0) / 20.0) / (gin * std::max (0.001, slope));

    // The grid states advance once per oversampled sample, so their decays and charges use four
    // times the host rate. At 48 kHz a step lasts 1/192 ms, and the triode's shift charge of
    // 0.2144 per ms becomes about 0.00112 per step.
    const double f = 4.0 * sampleRate;
    shiftDecay = std::exp (-1000.0 / (std::max (0.1, (double)voice.shiftRecovery) * f));
    shiftRate = voice.shiftCharge * 1000.0 / f;
    gainDecay = std::exp (-1000.0 / (std::max (0.1, (double)voice.gainRecovery) * f));
    gainRate = voice.gainCharge * 1000.0 / f;

    // The shelves and the high-pass run at the host rate, so their corners are held below its
    // half: at 8 kHz the 6000 Hz shelf moves to 3600 Hz.
    const auto corner = [this] (double hz) { return (float)std::min (0.45 * sampleRate, hz); };
    lowShelf.c = designBiquad (
        {BiquadType::lowShelf, corner (voice.lowShelfFreq), voice.lowShelfGain, 0.707f}, sampleRate);
    lowShelf.active = voice.lowShelfGain != 0.0f;
    highShelf.c =
        designBiquad ({BiquadType::highShelf, corner (highShelfFreq), voice.highShelfGain, 0.5f}, sampleRate);
    highShelf.active = voice.highShelfGain != 0.0f;
    highPass.c =
        designBiquad ({BiquadType::highPass, corner (model.outputHighPass), 0.0f, 0.707f}, sampleRate);
    highPass.active = true;

    odCoeff = 1.0 / (1.0 + twoPi * model.overdriveHighPass / sampleRate);

    // The first gains after prepare are taken at once.
    const auto ramp = gainsKnown ? rampMode : std::uint8_t (1);
    inputRamp.setTarget (ramp, rampLength, (float)gin);
    // The ramp carries the product, and process divides it by the input ramp to get the output
    // gain on the way.
    throughRamp.setTarget (ramp, rampLength, (float)(gin * gout));
    gainsKnown = true;
}

void TubeDrive::runFilter (Filter& f, float* x, int channel, std::int32_t frames) noexcept
{
    if (!f.active)
        return;
    const auto [b0, b1, b2, a1, a2] = f.c;
    auto& [s1, s2] = f.state[(std::size_t)channel];
    for (std::int32_t n = 0; n < frames; ++n)
    {
        const float in = x[n];
        const float y = b0 * in + s1;
        // s1 needs the old s2, so it must be updated first.
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        x[n] = y;
    }
}

void TubeDrive::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    zeroUnsafeSamples (channels, 2, frames);
    if (params.takeChanges (*this))
        updateCoefficients();

    GainRamp channelIn = inputRamp, channelThrough = throughRamp;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channels[ch];
        if (x == nullptr)
            continue;
        auto& os = oversamplers[(std::size_t)ch];
        double& s = sigma[(std::size_t)ch];
        double& r = rho[(std::size_t)ch];
        // Each channel restarts from the same ramp position, so left and right get identical
        // gains.
        channelIn = inputRamp;
        channelThrough = throughRamp;
        float into[GainRamp::chunk], through[GainRamp::chunk];
        for (std::int32_t start = 0; start < frames; start += GainRamp::chunk)
        {
            const std::int32_t k = std::min (GainRamp::chunk, frames - start);
            // Settled gains are the exact ones; the ramps give the values on the way.
            const bool ramping = channelIn.ramping() || channelThrough.ramping();
            channelIn.render (into, k);
            channelThrough.render (through, k);
            for (std::int32_t j = 0; j < k; ++j)
            {
                double in = x[start + j];
                if (overdriveOn)
                {
                    // First-order high-pass at the host rate, ahead of the input gain.
                    const double y = (odOutput[(std::size_t)ch] + in - odInput[(std::size_t)ch]) * odCoeff;
                    odInput[(std::size_t)ch] = in;
                    odOutput[(std::size_t)ch] = y;
                    in = y;
                }
                auto w = os.up (in * (ramping ? (double)into[j] : gin));
                for (double& z : w)
                {
                    // The gain state shrinks the drive while the bias state pushes the stage value
                    // upwards, limited by tanh to the shift limit. Both are the values left by the
                    // previous oversampled sample.
                    const double u =
                        std::exp (-r) * z + v + voice.shiftLimit * std::tanh (s / voice.shiftLimit);
                    z = stageCurve (u) - sv;
                    // Charge flows only below the negative threshold: for the triode, u = -1.5794
                    // gives q = 1. Since q is never negative, both states can only push away from
                    // the threshold or decay.
                    const double q = std::max (0.0, -voice.gridThreshold - u);
                    s = s * shiftDecay + q * shiftRate;
                    r = r * gainDecay + q * gainRate;
                }
                x[start + j] = (float)(os.down (w) * (ramping ? (double)through[j] / (double)into[j] : gout));
            }
        }
        // The states stay finite for finite input; this only guards against a model table that
        // would let them run away.
        if (!std::isfinite (s) || !std::isfinite (r))
            s = r = 0.0;
        runFilter (highPass, x, ch, frames);
        runFilter (lowShelf, x, ch, frames);
        runFilter (highShelf, x, ch, frames);
    }

    // The ramps advance once per block, after both channels have used them.
    inputRamp = channelIn;
    throughRamp = channelThrough;

    // The bypass lines follow the processed output, so a switch to bypass continues from it.
    bypassLine.record (left, right, frames);
}

void TubeDrive::processBypassed (float* left, float* right, std::int32_t frames) noexcept
{
    bypassLine.pass (left, right, frames);
}
} // namespace halvek::fx
