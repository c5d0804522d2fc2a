// The line amplifier's settings update, oversampled clipper, filters and bypass delay.
#include "fx/tone/LineAmp.h"

#include "fx/dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// NaN reads as `low`.
double clampTo (double x, double low, double high) noexcept
{
    return x > low ? std::min (x, high) : low;
}

double fromDb (double db) noexcept
{
    return std::pow (10.0, db / 20.0);
}
} // namespace

LineAmp::LineAmp() = default;
LineAmp::~LineAmp() = default;

// Spreads the first `count` points evenly over r = 0..1 and interpolates linearly. With points
// -26, -10, 0 and r = 0.25, x is 0.5 and the result is -18. The segment index stops at count - 2,
// so r = 1 reaches the last point from the segment before it and never reads p[count].
double LineAmp::alongDrive (const Points& p, std::int32_t count, double r) noexcept
{
    if (count <= 1)
        return p[0];
    count = std::min<std::int32_t> (count, (std::int32_t)p.size());
    const double x = (count - 1) * clampTo (r, 0.0, 1.0);
    const auto i = (std::size_t)std::min<double> (count - 2, std::trunc (x));
    return p[i] + (p[i + 1] - p[i]) * (x - (double)i);
}

void LineAmp::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

void LineAmp::prepare (double sampleRate, std::int32_t)
{
    fs = sampleRate > 0.0 ? sampleRate : 48000.0;
    // Matches no model index, so updateSettings below runs loadModel even for an unchanged choice;
    // the loaded rates and the bell depend on fs.
    loaded = -1;
    outputGain.rampLength = GainRamp::ownLengthAt (fs);
    bypassLine.clear();
    // Every model's transformer is set up here, off the audio thread: a model change in process
    // then only switches stages and clears state.
    transformers.resize ((std::size_t)std::max (modelCount(), 1));
    for (std::int32_t m = 0; m < modelCount(); ++m)
        transformers[(std::size_t)m].setUp (model (m).transformer, fs);
    // Needs fs and the filled transformers vector: with an empty vector updateSettings returns at
    // once, and process does nothing either.
    updateSettings (1, 0);
    clearSignalState();
    params.markChanged();
}

bool LineAmp::restsAfter (std::int64_t quietFrames) const noexcept
{
    // The drift's time constant in seconds, back from its per-sample decay at four times the rate.
    const double drift = biasDecay > 0.0 && biasDecay < 1.0 ? -1.0 / (std::log (biasDecay) * 4.0 * fs) : 0.0;
    // Undoing the exponential in loadModel gives the record's time constant again: 1.092 s makes
    // 32.76 s, or 1572480 frames at 48 kHz. Before a model is loaded biasDecay is 0, which skips
    // the logarithm and leaves the one-second floor.
    return (double)quietFrames >= std::max (1.0, 30.0 * drift) * fs;
}

void LineAmp::reset() noexcept
{
    clearSignalState();
}

void LineAmp::clearSignalState() noexcept
{
    for (auto& o : oversamplers)
        o.reset();
    biases = {};
    for (auto& t : transformers)
        t.clear();
    outputShelf.state = {};
    lowShelf.state = {};
    bell.state = {};
}

// Turns a record into the constants the audio loop uses and starts the chain from rest, since bias
// and filter memory belong to the model before. The index must be below modelCount(), and prepare
// must have sized transformers.
void LineAmp::loadModel (std::int32_t index, double driveTarget, double transformerTarget) noexcept
{
    const Model& m = model (index);
    loaded = index;
    clipP = m.clipPositive;
    clipN = m.clipNegative;
    inverseP = 1.0 / clipP;
    inverseN = 1.0 / clipN;
    knee = std::max (0.0001, m.kneeHalfWidth);
    // With B the knee half-width, the bend subtracts over * over / (4B). At the knee's end over is
    // 2B, so it subtracts B from 1 + B and lands on exactly 1, with slope 0.
    inverseFourKnee = 1.0 / (4.0 * knee);
    // The records give rates per second, while runAmplifier updates the bias four times per frame,
    // hence the division by 4 * fs.
    rateNegative = m.biasRateNegative / (4.0 * fs);
    rateNonNegative = m.biasRateNonNegative / (4.0 * fs);
    biasDecay = std::exp (-1.0 / (std::max (0.0001, m.biasTimeConstant) * 4.0 * fs));
    driveRamp.setTarget (1, 0, driveTarget);
    clearSignalState();
    transformers[(std::size_t)index].gain().setTarget (1, 0, transformerTarget);

    bell.enabled = m.bellDb != 0.0;
    // The tangent maps the bell's centre onto the digital frequency axis. `a` is the square root
    // of the linear peak gain: it multiplies in b0 and divides in d, so the centre gain is a * a.
    const double e = std::tan (pi * m.bellHz / fs), a = std::pow (10.0, m.bellDb / 40.0), q = m.bellQ;
    const double d = 1.0 + e / (a * q) + e * e;
    bell.b0 = (1.0 + e * a / q + e * e) / d;
    bell.b1 = 2.0 * (e * e - 1.0) / d;
    bell.b2 = (1.0 + e * e - e * a / q) / d;
    bell.a2 = (1.0 + e * e - e / (a * q)) / d;
}

// Derives every target and coefficient from the current parameter cells. Gains go to ramps, while
// filter coefficients change at once and keep their state unless the model changes.
void LineAmp::updateSettings (std::uint8_t mode, std::int32_t count) noexcept
{
    if (transformers.empty())
        return; // never prepared
    // Clamping before rounding turns NaN into model 0 and a huge value into the last model, so the
    // index fits the record table.
    const std::int32_t m =
        (std::int32_t)std::lround (clampTo (params[modelChoice], 0.0, std::max (modelCount() - 1, 0)));
    const Model& record = model (m);
    const double r = clampTo (params[drive], 0.0, 10.0) / 10.0;
    const auto along = [&] (const Points& p) { return alongDrive (p, record.pointCount, r); };

    // The trims and the output are held to their catalogue ranges, so no setting overflows a gain.
    const double driveTarget = fromDb (clampTo (params[ampTrim], -12.0, 12.0) + along (record.driveDb));
    const double transformerTarget =
        fromDb (clampTo (params[transformerTrim], -12.0, 12.0) + record.transformerDb);
    // Only a different model reloads, because loadModel clears the signal state; a moved knob must
    // not do that.
    if (m != loaded)
        loadModel (m, driveTarget, transformerTarget);
    driveRamp.setTarget (mode, count, driveTarget);
    auto& transformer = transformers[(std::size_t)m];
    transformer.gain().setTarget (mode, count, transformerTarget);

    outputGain.setTarget (mode, count, (float)fromDb (clampTo (params[output], -20.0, 20.0)));

    // The tangent grows without bound towards half the rate, so the corner is held below it: a
    // 20000 Hz shelf at 44.1 kHz runs at 19845 Hz.
    const double e = std::tan (pi * std::min (0.45 * fs, record.shelfHz) / fs);
    const double g = fromDb (record.shelfBaseDb + along (record.shelfDb));
    // These coefficients give gain 1 at 0 Hz and g at half the rate, so the shelf leaves the lows
    // alone.
    outputShelf.b0 = (e + g) / (1.0 + e);
    outputShelf.b1 = (e - g) / (1.0 + e);
    outputShelf.a1 = (e - 1.0) / (1.0 + e);
    outputShelf.enabled = true;

    if (record.driveFilters)
        transformer.setFilters (along (record.inShelfDb), along (record.inShelfHz), along (record.highPassHz),
                                along (record.highPassQ), along (record.baseHz));

    lowShelf.enabled = record.lowShelfHz > 0.0;
    if (lowShelf.enabled)
    {
        const double j = std::tan (pi * record.lowShelfHz / fs);
        // Scaling only the j term puts the gain at 0 Hz and leaves 1 at half the rate, the mirror
        // image of the output shelf.
        const double l = fromDb (along (record.lowShelfDb)) * j;
        lowShelf.b0 = (l + 1.0) / (1.0 + j);
        lowShelf.b1 = (l - 1.0) / (1.0 + j);
        lowShelf.a1 = (j - 1.0) / (1.0 + j);
    }
}

// The state keeps y in double precision; only the sample written back is rounded to float, so the
// rounding does not feed back.
void LineAmp::FirstOrder::run (float* x, int channel, std::int32_t frames) noexcept
{
    auto& [x1, y1] = state[(std::size_t)channel];
    for (std::int32_t n = 0; n < frames; ++n)
    {
        const double in = x[n];
        const double y = b0 * in + b1 * x1 - a1 * y1;
        x1 = in;
        y1 = y;
        x[n] = (float)y;
    }
}

// In this bell the coefficients of x1 and y1 are equal, so b1 serves both through the difference
// x1 - y1.
void LineAmp::Bell::run (float* x, int channel, std::int32_t frames) noexcept
{
    auto& [x1, x2, y1, y2] = state[(std::size_t)channel];
    for (std::int32_t n = 0; n < frames; ++n)
    {
        const double in = x[n];
        const double y = b0 * in + b1 * (x1 - y1) + b2 * x2 - a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        x[n] = (float)y;
    }
}

// Clips one channel at four times the rate around a drifting bias. Both channels read the same
// driveRamp by frame position, and process closes the block on it only after both have run.
void LineAmp::runAmplifier (int channel, float* x, std::int32_t frames) noexcept
{
    auto& os = oversamplers[(std::size_t)channel];
    double b = biases[(std::size_t)channel];
    const double p = clipP, nLevel = clipN, lowEdge = 1.0 - knee, width = 2.0 * knee, top = 1.0 + knee;
    // Linear up to 1 - B, a quadratic bend over 2B, flat at 1 beyond 1 + B.
    const auto bend = [=, this] (double z) noexcept
    {
        // With B = 0.1 and z = 1, over is 0.1 and the result is 1 - 0.01 / 0.4 = 0.975. Below 1 -
        // B over is 0 and z passes unchanged.
        const double over = std::clamp (z - lowEdge, 0.0, width);
        return std::min (top, z) - over * over * inverseFourKnee;
    };
    for (std::int32_t n = 0; n < frames; ++n)
    {
        const double g = driveRamp.valueAfter (n + 1);
        const auto u = os.up (x[n] * g);
        std::array<double, 4> y;
        for (std::size_t k = 0; k < 4; ++k)
        {
            // Each polarity is scaled to its own level, bent and scaled back; the half that is not
            // in use contributes 0. With P = 0.29409 and N = 0.24859 the output stays between
            // -0.24859 and 0.29409.
            const double t = u[k] + b;
            y[k] = p * bend (std::max (0.0, t) * inverseP) - nLevel * bend (std::max (0.0, -t) * inverseN);
        }
        // All four outputs were computed with this bias, so the clip error must be measured
        // against it and not against the b that moves in the loop below.
        const double held = b;
        for (std::size_t k = 0; k < 4; ++k)
        {
            // Zero while the clipper is linear, so the bias then only decays. Clipped positive
            // peaks give a negative error and push the bias down, clipped negative peaks push it
            // up.
            const double e = y[k] - (u[k] + held);
            b = b * biasDecay + (e < 0.0 ? rateNegative : rateNonNegative) * e;
        }
        x[n] = (float)(os.down (y) / g);
    }
    biases[(std::size_t)channel] = b;
}

void LineAmp::process (float* left, float* right, std::int32_t frames) noexcept
{
    if (frames <= 0 || transformers.empty())
        return;
    float* io[2] = {left, right};
    zeroUnsafeSamples (io, 2, frames);
    if (params.takeChanges (*this))
        updateSettings (rampMode, rampLength);

    driveRamp.beginBlock (frames);
    for (int ch = 0; ch < 2; ++ch)
        if (io[ch] != nullptr)
            runAmplifier (ch, io[ch], frames);
    if (lowShelf.enabled)
        for (int ch = 0; ch < 2; ++ch)
            if (io[ch] != nullptr)
                lowShelf.run (io[ch], ch, frames);
    transformers[(std::size_t)loaded].process (left, right, frames);
    // Each channel runs on a copy taken from the same ramp position, and outputGain moves on once
    // after the loop. Applying outputGain directly would give the second channel a later stretch
    // of the ramp.
    GainRamp channelOutput = outputGain;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = io[ch];
        if (x == nullptr)
            continue;
        outputShelf.run (x, ch, frames);
        channelOutput = outputGain;
        channelOutput.apply (x, frames);
        if (bell.enabled)
            bell.run (x, ch, frames);
    }
    outputGain = channelOutput;
    driveRamp.endBlock (frames);

    // Finite input keeps every state finite; whatever turned anyway starts again from rest.
    const auto finite = [] (const auto& states)
    {
        for (const auto& channel : states)
            for (double v : channel)
                if (!std::isfinite (v))
                    return false;
        return true;
    };
    if (!std::isfinite (biases[0]) || !std::isfinite (biases[1]) || !finite (outputShelf.state) ||
        !finite (lowShelf.state) || !finite (bell.state))
    {
        for (auto& o : oversamplers)
            o.reset();
        biases = {};
        outputShelf.state = {};
        lowShelf.state = {};
        bell.state = {};
    }
    bypassLine.record (left, right, frames);
}

void LineAmp::processBypassed (float* left, float* right, std::int32_t frames) noexcept
{
    bypassLine.pass (left, right, frames);
}
} // namespace halvek::fx
