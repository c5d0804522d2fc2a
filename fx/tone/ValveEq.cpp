// The valve equaliser's parameter mapping, coefficient rebuild, oversampled section chain and
// bypass delay.
#include "fx/tone/ValveEq.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/tone/ValveEqTables.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
using namespace valveeq;

constexpr double pi = 3.14159265358979323846;

// Clamps that send NaN to the low end, so no table index is ever built from a NaN.
double clampTo (double x, double low, double high) noexcept
{
    return x > low ? std::min (x, high) : low;
}

int stepOf (float value, int last) noexcept
{
    // Clamping comes before the cast, so the integer is within 0..last; halves round up, so 2.5
    // selects step 3, and NaN selects step 0.
    return (int)std::round (clampTo (value, 0.0, last));
}

double geometric (double a, double b, double w) noexcept
{
    // Equal steps of w are equal frequency ratios: 100 and 400 at w = 0.5 give 200. Both ends must
    // be positive because of the logarithms.
    return std::exp (std::log (a) + (std::log (b) - std::log (a)) * w);
}

double linear (double a, double b, double w) noexcept
{
    return a + (b - a) * w;
}

// A knob table read at knob position v (0..10): linear between the two rows around 4 v.
std::array<double, 5> lookUp (Knob which, double v) noexcept
{
    const auto& table = knobTable (which);
    const double d = 4.0 * clampTo (v, 0.0, 10.0);
    // The cap at 39 keeps row e + 1 within the table. Position 2.6 gives d = 10.4, so row 10 is
    // blended 0.4 of the way to row 11; position 10 gives row 39 with w = 1, which is row 40.
    const auto e = (std::size_t)std::min (d, 39.0);
    const double w = d - (double)e;
    std::array<double, 5> row{};
    for (std::size_t c = 0; c < 5; ++c)
        row[c] = linear (table[e][c], table[e + 1][c], w);
    return row;
}

// Fixed output filters of the valve stage.
constexpr double dcBlockHz = 4.066979885101318;
// The exponents are powers of ten for the square root of the peak gain, so 40 times the exponent
// is the gain in dB: about 0.87 dB for the bell and 1.64 dB for the shelf.
constexpr double lowBellHz = 33.50400161743164, lowBellExponent = 0.021781350672245025,
                 lowBellQ = 0.19630099833011627;
constexpr double topShelfHz = 24937.0, topShelfExponent = 0.04099650084972382, topShelfQ = 0.6084539890289307;
} // namespace

const std::array<double, ValveEq::clipTableSize>& ValveEq::softClipTable()
{
    // A function-local static is initialised by the first caller and read without change
    // afterwards.
    static const std::array<double, clipTableSize> table = []
    {
        std::array<double, clipTableSize> t{};
        for (int i = 0; i < clipTableSize; ++i)
        {
            const double x = i / 512.0;
            t[(std::size_t)i] = x / std::pow (1.0 + std::pow (x, clipExponent), clipInverseExponent);
        }
        return t;
    }();
    return table;
}

double ValveEq::softClip (double a) noexcept
{
    // Dividing numerator and denominator by a gives this form, in which a large input makes the
    // power shrink towards 0 and the result approach 1. NaN fails the comparison and is turned
    // into 0 by the clamp below.
    if (a >= clipTableLimit)
        return 1.0 /
               std::pow (std::pow (a, -clipExponent) + 1.0, clipInverseExponent); // same curve, no overflow
    const double position = clampTo (a * 512.0, 0.0, clipTableLimit * 512.0);
    // The position is below 4096 here, so i + 1 is still a valid entry. An input of 1.001 gives
    // position 512.512: entry 512 plus 0.512 of the step to entry 513.
    const auto i = (std::size_t)position;
    const auto& table = softClipTable();
    return table[i] + (table[i + 1] - table[i]) * (position - (double)i);
}

ValveEq::ValveEq()
{
    // Builds the shared table now, so that the first softClip on the audio thread does not have
    // to.
    softClipTable();
}

void ValveEq::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

void ValveEq::prepare (double sampleRate, std::int32_t)
{
    // A zero, negative or NaN rate falls back to 48 kHz, as every coefficient divides by fs4.
    fs4 = 4.0 * (sampleRate > 0.0 ? sampleRate : 48000.0);
    clearSignalState();
    params.markChanged();
    coefficientsDirty = true;
}

void ValveEq::reset() noexcept
{
    clearSignalState();
}

void ValveEq::clearSignalState() noexcept
{
    for (auto& c : channels)
    {
        // Signal memory only: the parameter ramps and the section coefficients survive a reset.
        c.oversampler.reset();
        c.sections = {};
        c.coupling = c.dcBlock = 0.0;
    }
    bypassLine.clear();
}

double ValveEq::prewarp (double hz) const noexcept
{
    // Maps a corner to the integrator gain that places it exactly after the bilinear transform.
    // The cap at 0.49 of the rate keeps the tangent short of its pole at one half, so g stays at
    // or below about 31.8.
    return std::tan (pi * std::min (0.49 * fs4, hz) / fs4);
}

void ValveEq::takeParameters() noexcept
{
    // Knob positions and dB values are ramped, not filter coefficients; rebuild then reads the
    // tables at the positions on the way. Stepped controls are rounded here, yet their ramps can
    // still pass through fractions, which rebuild blends between rows.
    double mapped[paramCount];
    mapped[input] = inputDb[(std::size_t)stepOf (params[input], 20)];
    for (const Param p : {bassBoost, topShelf, bassCut, air})
        mapped[p] = clampTo (params[(std::size_t)p], 0.0, 10.0);
    for (const Param p : {boostFreq, topFreq, cutFreq})
        mapped[p] = clampTo (params[(std::size_t)p], 0.0, 1.0);
    mapped[hpf] = stepOf (params[hpf], 2);
    mapped[attitude] = stepOf (params[attitude], 5);
    mapped[trim] = trimDb[(std::size_t)stepOf (params[trim], 27)];
    mapped[pad] = params[pad] >= 0.5f ? -6.0 : 0.0;
    mapped[attComp] = params[attComp] >= 0.5f ? 1.0 : 0.0;
    for (std::size_t i = 0; i < paramCount; ++i)
        ramps[i].setTarget (rampMode, rampLength, mapped[i]);
    // Needed even when no ramp will move, because a target taken at once changes the values
    // without any movement to trigger a rebuild.
    coefficientsDirty = true;
}

void ValveEq::setSection (std::size_t index, const Section& s) noexcept
{
    // A section that starts running starts from rest.
    if (s.enabled && !sections[index].enabled)
        for (auto& c : channels)
            c.sections[index] = {};
    sections[index] = s;
    // Computed after the copy because the callers' initialisers leave d at its default of 1. With
    // g and k not negative the denominator is at least 1.
    sections[index].d = 1.0 / (1.0 + s.g * (s.k + s.g));
}

void ValveEq::rebuild (std::int32_t t) noexcept
{
    std::array<double, paramCount> v{};
    // The values t samples into the current block; process passes the end of the sub-block about
    // to run, and holds the resulting coefficients throughout it.
    for (std::size_t i = 0; i < paramCount; ++i)
        v[i] = ramps[i].valueAfter (t);

    const auto lowShelf = [this] (double corner, double gainDb, double q, bool enabled)
    {
        // a is the square root of the shelf's gain. Low frequencies leave through m2 = a x a and
        // high ones through m0 = 1: +12 dB gives a of about 2 and a gain of about 4 at the bottom.
        const double a = std::pow (10.0, gainDb / 40.0), k = 1.0 / q;
        return Section{prewarp (corner / std::sqrt (a)), k, 1.0, a * k, a * a, enabled};
    };
    const auto highShelf = [this] (double corner, double gainDb, double q, bool enabled)
    {
        const double a = std::pow (10.0, gainDb / 40.0), k = 1.0 / q;
        return Section{prewarp (corner * std::sqrt (a)), k, a * a, a * k, 1.0, enabled};
    };
    const auto bell = [this] (double corner, double a, double q)
    { return Section{prewarp (corner), 1.0 / (a * q), 1.0, a / q, 1.0, true}; };

    inputGain = std::pow (10.0, v[input] / 20.0);

    // High-pass: corners blend geometrically between the rows around the position, Qs linearly.
    {
        const double position = clampTo (v[hpf], 0.0, 2.0);
        // Capped at 1 so that row c + 1 exists: position 2 reads as row 1 with w = 1. Position 0
        // switches the section off.
        const auto c = (std::size_t)std::min (std::trunc (position), 1.0);
        const double w = position - (double)c;
        const auto& rows = highPassRows;
        const double corner = geometric (rows[c][0], rows[c + 1][0], w);
        const double q = linear (rows[c][1], rows[c + 1][1], w);
        setSection (0, {prewarp (corner), 1.0 / q, 1.0, 0.0, 0.0, position > 0.0});
    }

    // Bass boost and bass cut: low shelves from the A and B tables blended by the frequency switch.
    const auto shelfPair = [&] (Knob a, Knob b, double knob, double blend, std::size_t index)
    {
        const auto ra = lookUp (a, knob), rb = lookUp (b, knob);
        const double gain = linear (ra[1], rb[1], blend);
        // A shelf of 0 dB is flat, so it is disabled and costs nothing in runChannels.
        setSection (index, lowShelf (geometric (ra[0], rb[0], blend), gain, geometric (ra[2], rb[2], blend),
                                     gain != 0.0));
    };
    shelfPair (Knob::boostA, Knob::boostB, v[bassBoost], v[boostFreq], 1);
    shelfPair (Knob::cutA, Knob::cutB, v[bassCut], v[cutFreq], 2);

    // Top boost: +G at the first corner, -G at the second, a broad lift that returns to flat.
    {
        const auto ra = lookUp (Knob::topA, v[topShelf]), rb = lookUp (Knob::topB, v[topShelf]);
        const double w = v[topFreq];
        const double gain = linear (ra[1], rb[1], w);
        setSection (3,
                    highShelf (geometric (ra[0], rb[0], w), gain, geometric (ra[2], rb[2], w), gain != 0.0));
        // Above both corners the two gains multiply to 1, which brings the top back to flat.
        setSection (4,
                    highShelf (geometric (ra[3], rb[3], w), -gain, geometric (ra[4], rb[4], w), gain != 0.0));
    }
    {
        const auto r = lookUp (Knob::air, v[air]);
        setSection (5, highShelf (r[0], r[1], r[2], r[1] != 0.0));
    }

    // Attitude: geometric blends for corners and Qs, linear for gains and the waveshaper terms.
    {
        const double position = clampTo (v[attitude], 0.0, 5.0);
        // As with the high-pass, the last position is reached as row 4 with w = 1.
        const auto r = (std::size_t)std::min (std::trunc (position), 4.0);
        const double w = position - (double)r;
        const auto& lo = attitudeRows[r];
        const auto& hi = attitudeRows[r + 1];
        const double driveDb = linear (lo.driveDb, hi.driveDb, w);
        driveGain = std::pow (10.0, driveDb / 20.0);
        // Compensation takes back the drive in dB: with 6 dB of drive, trim at 0 and the pad on,
        // the output gain is -6 - 6 = -12 dB. Its switch is ramped too, so it may be partly
        // applied on the way.
        outputGain = std::pow (10.0, (v[trim] + v[pad] - driveDb * v[attComp]) / 20.0);
        c7 = linear (lo.c7, hi.c7, w);
        c8 = linear (lo.c8, hi.c8, w);
        c9 = linear (lo.c9, hi.c9, w);
        const double p = prewarp (geometric (lo.couplingHz, hi.couplingHz, w));
        couplingCoeff = p / (1.0 + p);
        setSection (6, {prewarp (geometric (lo.lowPassHz, hi.lowPassHz, w)),
                        1.0 / geometric (lo.lowPassQ, hi.lowPassQ, w), 0.0, 0.0, 1.0, true});
        setSection (7, bell (geometric (lo.bellHz, hi.bellHz, w),
                             std::pow (10.0, linear (lo.bellDb, hi.bellDb, w) / 40.0),
                             geometric (lo.bellQ, hi.bellQ, w)));
    }

    // These last filters depend only on the sample rate, but are set with the rest so that a
    // rebuild after prepare covers them.
    const double p = prewarp (dcBlockHz);
    dcBlockCoeff = p / (1.0 + p);
    setSection (8, bell (lowBellHz, std::pow (10.0, lowBellExponent), lowBellQ));
    setSection (9, highShelf (topShelfHz, 40.0 * topShelfExponent, topShelfQ, true));
}

template <std::size_t count>
void ValveEq::runChannels (float* const* io, std::int32_t offset, std::int32_t frames) noexcept
{
    const auto tick = [] (const Section& s, SectionState& state, double in) noexcept
    {
        auto& [s1, s2] = state;
        // Solves the feedback loop within the sample: hp comes from the input and the old states,
        // then bp from hp and lp from bp. This order is required, and the states may change only
        // after all three are known.
        const double hp = (in - (s.k + s.g) * s1 - s2) * s.d;
        const double bp = s1 + s.g * hp;
        const double lp = s2 + s.g * bp;
        s1 = bp + s.g * hp;
        s2 = lp + s.g * bp;
        return s.m0 * hp + s.m1 * bp + s.m2 * lp;
    };
    const auto onePoleLowPass = [] (double coeff, double& s, double in) noexcept
    {
        // The one-pole counterpart of the section above; callers subtract its result from the
        // input to get a high-pass.
        const double v = (in - s) * coeff;
        const double lp = s + v;
        s = lp + v;
        return lp;
    };

    // The channels are independent; running them side by side only lets their chains overlap.
    // Their states and the sections are reached through plain pointers: sanitizer builds do not
    // inline std::array's accessors, which would make a call of every read.
    const Section* coefficients = sections.data();
    Channel* channel[count];
    SectionState* sectionStates[count];
    for (std::size_t ch = 0; ch < count; ++ch)
    {
        channel[ch] = channels.data() + ch;
        sectionStates[ch] = channel[ch]->sections.data();
    }
    for (std::int32_t n = offset; n < offset + frames; ++n)
    {
        std::array<std::array<double, 4>, count> raised;
        double* w[count];
        for (std::size_t ch = 0; ch < count; ++ch)
        {
            raised[ch] = channel[ch]->oversampler.up (io[ch][n] * inputGain);
            // w points into raised, so all the stages below work in place and the downsampler
            // reads their final result.
            w[ch] = raised[ch].data();
        }
        // Section by section over the four samples: each section's state chain is serial, but the
        // next section can start on the first sample while this one finishes the last.
        const auto section = [&] (std::size_t i)
        {
            for (std::size_t j = 0; j < 4; ++j)
                for (std::size_t ch = 0; ch < count; ++ch)
                    w[ch][j] = tick (coefficients[i], sectionStates[ch][i], w[ch][j]);
        };
        // The equaliser sections run ahead of the drive and may be skipped. Sections 6 to 9 run
        // without a check because rebuild enables them each time.
        for (std::size_t i = 0; i < 6; ++i)
            if (coefficients[i].enabled)
                section (i);
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t ch = 0; ch < count; ++ch)
            {
                const double u = w[ch][j] * driveGain;
                // Removes the slow part before the clipper, so an offset in the input does not
                // shift the clipping point.
                w[ch][j] = u - onePoleLowPass (couplingCoeff, channel[ch]->coupling, u);
            }
        section (6);
        section (7);
        for (std::size_t j = 0; j < 4; ++j)
            for (std::size_t ch = 0; ch < count; ++ch)
            {
                const double h = w[ch][j];
                const double s = std::copysign (softClip (std::fabs (h) / clipScale), h);
                // s lies within -1..1. The c7 term has the same sign for both halves of the wave,
                // while the others follow s: s = -0.5 gives 0.25 c7 - 0.25 c8 - 0.125 c9 beside s
                // itself. That even term creates an offset, which the next line's high-pass
                // removes.
                const double z = clipScale * (s + c7 * s * s + c8 * s * std::fabs (s) + c9 * s * s * s);
                w[ch][j] = z - onePoleLowPass (dcBlockCoeff, channel[ch]->dcBlock, z);
            }
        section (8);
        section (9);
        for (std::size_t ch = 0; ch < count; ++ch)
            io[ch][n] = (float)(channel[ch]->oversampler.down (raised[ch]) * outputGain);
    }
}

void ValveEq::process (float* left, float* right, std::int32_t frames) noexcept
{
    if (frames <= 0)
        return;
    float* io[2] = {left, right};
    zeroUnsafeSamples (io, 2, frames);
    if (left == nullptr)
        return;
    // Taken before the ramps begin the block, so new targets already act in it.
    if (params.takeChanges (*this))
        takeParameters();

    bool moving = false;
    for (auto& r : ramps)
    {
        r.beginBlock (frames);
        moving = moving || r.moving();
    }
    for (std::int32_t offset = 0; offset < frames; offset += subBlock)
    {
        const std::int32_t n = std::min (subBlock, frames - offset);
        if (moving || coefficientsDirty)
        {
            // A block of 40 frames runs as 16, 16 and 8, with rebuilds for positions 16, 32 and 40
            // while a ramp moves. Without movement a dirty flag causes one rebuild, before the
            // first sub-block.
            rebuild (offset + n);
            coefficientsDirty = false;
        }
        if (right != nullptr)
            runChannels<2> (io, offset, n);
        else
            runChannels<1> (io, offset, n);
    }
    for (auto& r : ramps)
        r.endBlock (frames);

    // Finite input keeps every state finite; a channel whose state turned anyway starts again
    // from rest rather than play NaN from here on.
    for (auto& c : channels)
    {
        bool finite = std::isfinite (c.coupling) && std::isfinite (c.dcBlock);
        for (const auto& s : c.sections)
            finite = finite && std::isfinite (s.s1) && std::isfinite (s.s2);
        if (!finite)
        {
            c.oversampler.reset();
            c.sections = {};
            c.coupling = c.dcBlock = 0.0;
        }
    }
    // Recorded after processing, so that a switch to bypass carries on from the processed signal.
    bypassLine.record (left, right, frames);
}

void ValveEq::processBypassed (float* left, float* right, std::int32_t frames) noexcept
{
    bypassLine.pass (left, right, frames);
}
} // namespace halvek::fx
