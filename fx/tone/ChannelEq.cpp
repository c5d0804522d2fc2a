// The channel equaliser: fitted knob maps, section targets, and the block loop.
#include "fx/tone/ChannelEq.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/tone/FittedCurves.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
using Table5 = std::array<double, 5>;
using Table4 = std::array<double, 4>;
using Table3 = std::array<double, 3>;

// Analog detuning per section (octaves, dB; left, right): high-pass, then the matched sections.
struct Offsets
{
    float frequencyLeft, frequencyRight, gainLeft, gainRight;
};
constexpr Offsets highPassOffsets{0.008f, -0.01f, 0.0f, 0.0f};
// Rows follow the order of Matched, since updateTargets() indexes both with the same number. The
// last two rows are equal, so the high band and its companion detune together.
constexpr std::array<Offsets, ChannelEq::matchedCount> matchedOffsets{{
    {-0.006f, 0.011f, 0.0f, 0.0f},
    {0.011f, -0.007f, 0.06f, -0.04f},
    {-0.009f, 0.013f, -0.05f, 0.07f},
    {0.006f, -0.012f, 0.04f, -0.06f},
    {-0.01f, 0.008f, -0.07f, 0.05f},
    {-0.01f, 0.008f, -0.07f, 0.05f},
}};

// Knob positions in Hz; the corner and Q tables below pair with them by index, so the three must
// keep the same length and order.
constexpr std::array<double, 6> hpX{16, 34.6025, 74.8331, 161.838, 350, 1050};
constexpr std::array<double, 6> hpCorner{17.1189, 23.1051, 33.126, 62.9327, 341.312, 1020.25};
constexpr std::array<double, 6> hpQ{0.975586, 0.887638, 0.819013, 0.771245, 0.667342, 0.661523};

constexpr std::array<double, 7> lpX{1000, 1645.6, 2708, 3000, 4936.81, 8124.04, 13369};
constexpr std::array<double, 7> lpCorner{1056.31, 1961.38, 3120.63, 3180.19, 5915.13, 9424.5, 20468.4};

constexpr Table5 lfX{30, 59.0397, 116.19, 228.66, 450};
constexpr Table5 lfBellFrequency{38.7408, 51.961, 87.8181, 217.769, 416.094};
constexpr Table5 lfBellQ{0.674908, 0.676117, 0.679486, 0.694874, 0.768452};
// The four-entry tables are read by overGain() with the knob's absolute gain. This one multiplies
// the bell's Q, from 2.34 at small gains down to 1 at the largest.
constexpr Table4 lfBellQGain{2.34089, 2.34089, 1.6486, 1};
constexpr Table4 lfBellGain{0, 4.50825, 10.5972, 19.282};
constexpr Table4 lfShelfGain{0, 3.54279, 8.83862, 16.9901};
constexpr Table5 lfShelfFrequency{45.9458, 60.2911, 99.882, 239.645, 428.78};
constexpr Table4 lfShelfQ{0.497287, 0.497287, 0.484127, 0.445501};

// The low-mid and high-mid bells.
struct MidTables
{
    Table5 x, frequency;
    Table3 qScale, gainScale;
    Table4 gain, qGain;
};
constexpr Table3 qBreakpoints{0.5, 1.5, 3};
constexpr MidTables lowMid{
    {200, 376.06, 707.107, 1329.57, 2500}, {145.238, 212.329, 595.125, 1308.1, 2047.05},
    {0.218902, 0.449695, 1.5102},          {1.00029, 1, 1.16797},
    {0, 3.00472, 9.73294, 15.8018},        {2.08745, 2.08745, 1.41732, 1}};
constexpr MidTables highMid{
    {600, 1108.89, 2049.39, 3787.58, 7000}, {635.317, 967.81, 2723.65, 5581.84, 9197.5},
    {0.219655, 0.450706, 1.50355},          {1.00095, 1, 1.16319},
    {0, 2.67737, 8.92723, 15.8094},         {2.10272, 2.10272, 1.4711, 1}};

constexpr Table5 hfX{1500, 2710.81, 4898.98, 8853.46, 16000};
constexpr Table5 hfBellFrequency{1359.41, 2264.88, 3824.78, 6642.66, 22933.8};
constexpr Table5 hfBellQ{0.296267, 0.296072, 0.296719, 0.298191, 0.288257};
constexpr Table4 hfBellQGain{2.38934, 2.38934, 1.60959, 1};
constexpr Table4 hfBellGain{0, 2.75234, 9.84429, 18.6086};
constexpr Table4 hfShelfGain{0, 1.96268, 7.63227, 15.4852};
constexpr Table5 hfShelfFrequency{1105.63, 1860.66, 3132.49, 5314.96, 15125.6};
constexpr Table4 hfShelfQ{0.509821, 0.509821, 0.494889, 0.457756};
constexpr Table5 companionFrequency{11453.6, 13644.3, 15884.2, 18405.8, 26705.5};
// Natural logarithms of hfX, because this table is read with linear() at std::log (hf): ln 1500 =
// 7.31322.
constexpr Table5 companionLogX{7.31322, 7.905003, 8.496782, 9.088564, 9.680344};
// Negative throughout, so the companion shelf works against the main one: at 1500 Hz a main shelf
// of +10 dB gets a companion of about -3.8 dB.
constexpr Table5 companionScale{-0.377507, -0.272023, -0.184216, -0.131057, -0.100505};

constexpr float shelfQ = 0.7071f;

// The gain tables cover absolute gain only; this puts the direction back, so boost and cut mirror
// each other and a knob at 0 gives exactly 0 dB.
double sign (double v) noexcept
{
    return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0;
}
} // namespace

ChannelEq::ChannelEq() = default;

void ChannelEq::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

void ChannelEq::prepare (double rate, std::int32_t)
{
    sampleRate = rate;
    highPass.prepare (rate);
    for (auto& section : matched)
        section.prepare (rate);
    params.markChanged(); // the next block recomputes everything
}

void ChannelEq::reset() noexcept
{
    highPass.reset();
    for (auto& section : matched)
        section.reset();
}

// Leaves samples up to full scale unchanged, then bends with a slope of 1 at the knee, so there is
// no corner, towards a limit of 2.5. An input of 2 gives 1 + 1.5 * tanh (0.667) = 1.87, and -2
// gives -1.87.
float ChannelEq::analogClip (float x) noexcept
{
    const float magnitude = std::fabs (x);
    if (magnitude <= 1.0f)
        return x;
    return std::copysign (1.0f + 1.5f * std::tanh ((magnitude - 1.0f) / 1.5f), x);
}

void ChannelEq::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    // Has to come before the first filter: the sections are recursive, so a NaN let in would stay
    // in their states.
    zeroUnsafeSamples (channels, 2, frames);
    if (params.takeChanges (*this))
        updateTargets();
    highPass.process (left, right, frames);
    for (auto& section : matched)
        section.process (left, right, frames);
    // Runs after all sections, so it acts on the level with every boost applied. It keeps no state
    // and has no ramp: switching analog takes effect at once, while the sections are given ramped
    // targets.
    if (analogIsOn)
        for (float* x : channels)
            for (std::int32_t i = 0; i < frames; ++i)
                x[i] = analogClip (x[i]);
}

// Any changed parameter sets the targets of all sections again. They all get the same mode and
// count, so their glides run together.
void ChannelEq::updateTargets() noexcept
{
    using namespace fitted;
    const std::int32_t mode = rampMode, count = rampLength;
    const auto p = [this] (Param i) { return (double)params[(std::size_t)i]; };

    analogIsOn = p (analog) > 0.5;
    const auto offsetsOf = [this] (const Offsets& o) { return analogIsOn ? o : Offsets{0, 0, 0, 0}; };
    {
        const auto o = offsetsOf (highPassOffsets);
        highPass.setOffsets (o.frequencyLeft, o.frequencyRight, o.gainLeft, o.gainRight);
    }
    for (std::size_t i = 0; i < matchedCount; ++i)
    {
        const auto o = offsetsOf (matchedOffsets[i]);
        matched[i].setOffsets (o.frequencyLeft, o.frequencyRight, o.gainLeft, o.gainRight);
    }

    // The knob at 20 Hz means off, with a small tolerance for float rounding. The corner comes
    // straight from the table here, unlike the bands below, which average theirs with the knob.
    const double hp = p (hpf);
    highPass.setTargets (BandSection::highPassSteep, (float)logLog (hp, hpX, hpCorner), 0.0f,
                         (float)logLog (hp, hpX, hpQ), std::abs (hp - 20.0) > 0.02, mode, count);

    // Within 20 Hz of 20000 the filter counts as off: 19990 is off, 19900 is on. The switch
    // travels as 1 or 0 in the argument where the other types pass their gain. The corner is the
    // geometric mean of table and knob: a table value of 3180 at knob 3000 gives about 3089 Hz.
    const double lp = p (lpf);
    matched[lowPassSection].setTargets (MatchedSection::lowPass,
                                        (float)std::sqrt (logLog (lp, lpX, lpCorner) * lp),
                                        std::abs (lp - 20000.0) > 20.0 ? 1.0f : 0.0f, shelfQ, mode, count);

    const double lf = p (lfFreq), lfG = p (lfGain), lfAbs = std::abs (lfG);
    if (p (lfBell) > 0.5)
        matched[lowBand].setTargets (
            MatchedSection::bell, (float)std::sqrt (logLog (lf, lfX, lfBellFrequency) * lf),
            (float)(sign (lfG) * overGain (lfAbs, lfBellGain)),
            (float)(logLog (lf, lfX, lfBellQ) * overGain (lfAbs, lfBellQGain)), mode, count);
    else
    {
        // The shelf gain is needed first because the corner depends on it: the low shelf's corner
        // moves up with gain, by a factor of 10^(12/40) = 2.0 at 12 dB. The absolute value makes
        // boost and cut move it the same way.
        const double gs = sign (lfG) * overGain (lfAbs, lfShelfGain);
        const double hz =
            std::sqrt (logLog (lf, lfX, lfShelfFrequency) * lf) * std::pow (10.0, std::abs (gs) / 40.0);
        matched[lowBand].setTargets (MatchedSection::lowShelf, (float)hz, (float)gs,
                                     (float)overGain (lfAbs, lfShelfQ), mode, count);
    }

    // Shared by both mid bells. The Q knob also scales the gain slightly, by 1 at Q 1.5 and about
    // 1.17 at Q 3, and the gain in turn widens or narrows the bell through qGain.
    const auto mid = [&] (MatchedSection& section, const MidTables& t, double hz, double gain, double q)
    {
        const double absolute = std::abs (gain);
        section.setTargets (
            MatchedSection::bell, (float)std::sqrt (logLog (hz, t.x, t.frequency) * hz),
            (float)(sign (gain) * overGain (absolute, t.gain) * linear (q, qBreakpoints, t.gainScale)),
            (float)(logLog (q, qBreakpoints, t.qScale) * overGain (absolute, t.qGain)), mode, count);
    };
    mid (matched[lowMidBand], lowMid, p (lmfFreq), p (lmfGain), p (lmfQ));
    mid (matched[highMidBand], highMid, p (hmfFreq), p (hmfGain), p (hmfQ));

    const double hf = p (hfFreq), hfG = p (hfGain), hfAbs = std::abs (hfG);
    if (p (hfBell) > 0.5)
    {
        matched[highBand].setTargets (
            MatchedSection::bell, (float)std::sqrt (logLog (hf, hfX, hfBellFrequency) * hf),
            (float)(sign (hfG) * overGain (hfAbs, hfBellGain)),
            (float)(logLog (hf, hfX, hfBellQ) * overGain (hfAbs, hfBellQGain)), mode, count);
        // A bell needs no companion, so its target is 0 dB, parked at 2^14.287712, about 20000 Hz.
        // Setting it here stops the last shelf's companion from staying on after a switch to bell.
        matched[highCompanion].setTargets (MatchedSection::highShelf, (float)std::exp2 (14.287712), 0.0f,
                                           shelfQ, mode, count);
    }
    else
    {
        const double gs = sign (hfG) * overGain (hfAbs, hfShelfGain);
        // Divides where the low shelf multiplies: the high shelf's corner moves down as its gain
        // grows, to about half at 12 dB.
        const double hz =
            std::sqrt (logLog (hf, hfX, hfShelfFrequency) * hf) / std::pow (10.0, std::abs (gs) / 40.0);
        matched[highBand].setTargets (MatchedSection::highShelf, (float)hz, (float)gs,
                                      (float)overGain (hfAbs, hfShelfQ), mode, count);
        const double scale = linear (std::log (hf), companionLogX, companionScale);
        // Takes its gain from gs, the mapped gain rather than the knob's, so it follows the main
        // shelf's sign and falls to 0 dB with it.
        matched[highCompanion].setTargets (MatchedSection::highShelf,
                                           (float)logLog (hf, hfX, companionFrequency), (float)(gs * scale),
                                           shelfQ, mode, count);
    }
}
} // namespace halvek::fx
