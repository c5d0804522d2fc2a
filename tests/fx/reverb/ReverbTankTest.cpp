// The plate tank: delay lengths at the reference rate, clamped settings, the decay time measured by
// Schroeder integration of the 500 Hz octave, width, early taps, crossfades and no allocation.
#include "fx/reverb/ReverbTank.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;
using Line = ReverbTank::Line;

struct Stereo
{
    std::vector<float> left, right;
};

// Feeds a unit impulse to both channels at sample 0 and lets the tank overwrite each block in
// place, so the buffer returned is the tank's own output. The settings are handed over again
// before every block. The length must be at least 1, because sample 0 is written unchecked.
Stereo impulseResponse (ReverbTank& tank, const ReverbTank::Settings& settings, int length, int block = 256)
{
    Stereo out{std::vector<float> ((std::size_t)length, 0.0f),
               std::vector<float> ((std::size_t)length, 0.0f)};
    out.left[0] = out.right[0] = 1.0f;
    for (int offset = 0; offset < length; offset += block)
    {
        tank.update (settings);
        tank.process (out.left.data() + offset, out.right.data() + offset, std::min (block, length - offset));
    }
    return out;
}

// Octave band around `centre` as two cascaded constant-gain band-passes, in double precision.
std::vector<double> octaveBand (const std::vector<float>& x, double centre, double rate)
{
    const double w = 2.0 * pi * centre / rate;
    // The octave holds for one pass. Each pass is 3 dB down at those edges, so the two in cascade
    // are 6 dB down there and the combined band is narrower.
    const double q = std::sqrt (2.0); // an octave between the -3 dB points
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    // The middle feed-forward coefficient of this band-pass is zero, hence no b1 here and no x1
    // term in the output sum below.
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y (x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double in = v;
            const double out = b0 * in + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

// T30: the straight line fitted to the Schroeder decay curve between -5 and -35 dB, extended to 60 dB.
double schroederRt60 (const std::vector<double>& band, double rate)
{
    std::vector<double> curve (band.size());
    double sum = 0.0;
    // Summing backwards makes each entry the energy from that sample to the end, so the curve
    // never rises and entry 0 holds the total. Testing before decrementing lets the unsigned index
    // reach 0 and then stop.
    for (std::size_t i = band.size(); i-- > 0;)
        curve[i] = (sum += band[i] * band[i]);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (std::size_t i = 0; i < curve.size(); ++i)
    {
        // A silent band gives 0/0 here. The NaN passes both range checks and reaches the result,
        // where the caller's EXPECT_NEAR fails on it.
        const double db = 10.0 * std::log10 (curve[i] / curve[0]);
        if (db > -5.0)
            continue;
        // The curve cannot rise again, so the first value below the range ends the fit.
        if (db < -35.0)
            break;
        const double t = (double)i / rate;
        sx += t;
        sy += db;
        sxx += t * t;
        sxy += t * db;
        ++count;
    }
    // Least-squares slope in dB per second. A slope of -30 gives -60 / -30 = 2 s.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

// Low and high decay are set alike and the modulation depth is zero, which leaves a single decay
// time to compare a measurement with.
ReverbTank::Settings plainPlate (float decay)
{
    ReverbTank::Settings s;
    s.size = 0.387347f; // the reverb's tuned tank size
    s.lowDecay = s.highDecay = decay;
    s.dampingHz = 20000.0f;
    s.modDepthMs = 0.0f;
    return s;
}

TEST (ReverbTank, DecayTimeOfThe500HzOctaveMatchesTheSetting)
{
    const double rate = 48000.0;
    for (float decay : {0.5f, 2.0f, 5.0f})
    {
        ReverbTank tank;
        tank.prepare (rate);
        // The render outlasts the decay: 1.8 s for a setting of 0.5 s, 9 s for 5 s. At 60 dB per
        // decay time the tail is some 96 dB down after 1.6 of them, so cutting it off there hardly
        // bends the curve above -35 dB.
        const auto out = impulseResponse (tank, plainPlate (decay), (int)(rate * (1.6 * decay + 1.0)));
        for (const auto* channel : {&out.left, &out.right})
        {
            const double rt60 = schroederRt60 (octaveBand (*channel, 500.0, rate), rate);
            EXPECT_NEAR (rt60, decay, 0.1 * decay) << "decay " << decay;
        }
    }
}

TEST (ReverbTank, LengthsAtTheReferenceRate)
{
    ReverbTank tank;
    tank.prepare (ReverbTank::referenceRate);
    // At the reference rate, the default settings must give the unscaled line lengths. At other
    // rates the tests below expect length * size * rate / 29761, rounded.
    tank.update ({});
    EXPECT_EQ (tank.currentLength (Line::leftDelay1), 4453);
    EXPECT_EQ (tank.currentLength (Line::leftAllpass2), 450);
    EXPECT_EQ (tank.currentLength (Line::rightDelay2), 5155);
    EXPECT_EQ (tank.currentLength (Line::rightAllpass1), 908);
}

TEST (ReverbTank, SizeAndPreDelayAreHeldToTheirRanges)
{
    // Both inputs of each case lie outside their range, one case below and one above. Size 0.1
    // must act as 0.25, giving 1796 samples, and 3.0 as 2.0, giving 14364. A pre-delay of 400 ms
    // must stop at 250 ms, which is 12000 samples.
    struct Case
    {
        float size, preDelayMs;
        int leftDelay1, preDelay;
    };
    // Pre-delay 0 is held at 0.25 ms: 12 samples at 48 kHz.
    for (const auto& c : {Case{0.1f, 0.0f, (int)std::lround (4453 * 0.25 * 48000 / 29761.0), 12},
                          Case{3.0f, 400.0f, (int)std::lround (4453 * 2.0 * 48000 / 29761.0), 12000}})
    {
        ReverbTank tank;
        tank.prepare (48000.0);
        ReverbTank::Settings s;
        s.size = c.size;
        s.preDelayMs = c.preDelayMs;
        tank.update (s);
        EXPECT_EQ (tank.currentLength (Line::leftDelay1), c.leftDelay1);
        EXPECT_EQ (tank.currentLength (Line::preDelay), c.preDelay);
    }
}

TEST (ReverbTank, ZeroDecayActsAsFiftyMilliseconds)
{
    ReverbTank a, b;
    a.prepare (48000.0);
    b.prepare (48000.0);
    auto zero = plainPlate (0.0f), floor = plainPlate (0.05f);
    // The comparison is exact, sample for sample, so zero must take the same path as 0.05 s and
    // not merely decay about as fast.
    EXPECT_EQ (impulseResponse (a, zero, 9000).left, impulseResponse (b, floor, 9000).left);
}

TEST (ReverbTank, WidthZeroGivesEqualChannels)
{
    ReverbTank tank;
    tank.prepare (44100.0);
    ReverbTank::Settings s;
    s.width = 0.0f;
    s.earlyLevel = 1.0f;
    const auto out = impulseResponse (tank, s, 20000);
    EXPECT_EQ (out.left, out.right);
    // Two silent channels would also be equal, so the output must be shown to carry energy.
    float energy = 0.0f;
    for (float v : out.left)
        energy += v * v;
    EXPECT_GT (energy, 0.0f);
}

TEST (ReverbTank, EarlyLevelZeroLeavesTheEarlyTapsUnheard)
{
    ReverbTank narrow, wide, heard;
    for (auto* t : {&narrow, &wide, &heard})
        t->prepare (48000.0);
    ReverbTank::Settings s;
    s.earlyLevel = 0.0f;
    s.earlySpreadMs = 5.0f;
    const auto a = impulseResponse (narrow, s, 10000);
    s.earlySpreadMs = 70.0f;
    const auto b = impulseResponse (wide, s, 10000);
    // The third run differs from the second only in its early level. Without it, the two
    // equalities would also hold for a tank whose early taps are never heard at any level.
    s.earlyLevel = 1.0f;
    const auto c = impulseResponse (heard, s, 10000);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_NE (b.left, c.left);
}

TEST (ReverbTank, SizeChangeCrossfadesOverFiftyMilliseconds)
{
    ReverbTank tank;
    tank.prepare (48000.0);
    ReverbTank::Settings s;
    tank.update (s);
    // The first update after prepare has no earlier geometry to fade from, so it must apply at
    // once.
    EXPECT_FALSE (tank.isCrossfading());
    const int before = tank.currentLength (Line::leftDelay1);
    s.size = 0.5f;
    tank.update (s);
    EXPECT_TRUE (tank.isCrossfading());
    // While the fade runs, the tank must go on reporting the old length. The new one shows only
    // once the fade has ended.
    EXPECT_EQ (tank.currentLength (Line::leftDelay1), before);

    // 50 ms at 48 kHz is 2400 samples. Processing 2399 and then 1 pins the end of the fade to the
    // exact sample.
    std::vector<float> l (2400, 0.1f), r (2400, 0.1f);
    tank.process (l.data(), r.data(), 2399);
    EXPECT_TRUE (tank.isCrossfading());
    tank.process (l.data(), r.data(), 1);
    EXPECT_FALSE (tank.isCrossfading());
    EXPECT_EQ (tank.currentLength (Line::leftDelay1), (int)std::lround (4453 * 0.5 * 48000 / 29761.0));

    // A jump request applies the next geometry at once.
    s.size = 1.5f;
    tank.requestJump();
    tank.update (s);
    EXPECT_FALSE (tank.isCrossfading());
    EXPECT_EQ (tank.currentLength (Line::leftDelay1), (int)std::lround (4453 * 1.5 * 48000 / 29761.0));
}

// A tail length kept from before a change would show up as a difference between the two tanks,
// since the twin has never been asked earlier in its history.
TEST (ReverbTank, TheTailFollowsEveryChangeOfLengthsAndDecays)
{
    // Each case is a history of steps. After each step the tank asked after every step must
    // answer what a twin gives that went through the same steps and is asked only then.
    using Step = std::function<void (ReverbTank&)>;
    const auto settings = [] (float size, float lowDecay, float preDelayMs)
    {
        ReverbTank::Settings s;
        s.size = size;
        s.lowDecay = lowDecay;
        s.preDelayMs = preDelayMs;
        return s;
    };
    // The settings are captured by value, so a step can be replayed on any number of tanks with
    // the same effect.
    const auto update = [] (ReverbTank::Settings s) { return Step ([s] (ReverbTank& t) { t.update (s); }); };
    const auto prepare = [] (double rate) { return Step ([rate] (ReverbTank& t) { t.prepare (rate); }); };
    const Step silence = [] (ReverbTank& t)
    {
        // 4800 samples are 100 ms at 48 kHz, twice the fade, so the new lengths have landed when
        // the step returns.
        std::vector<float> l (4800, 0.0f), r (4800, 0.0f);
        t.process (l.data(), r.data(), 4800); // longer than a crossfade
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a longer decay",
         {prepare (48000.0), update (settings (1.0f, 2.0f, 20.0f)), update (settings (1.0f, 6.0f, 20.0f))}},
        {"a larger size, crossfaded, then landed",
         {prepare (48000.0), update (settings (0.5f, 2.0f, 20.0f)), update (settings (2.0f, 2.0f, 20.0f)),
          silence}},
        {"a smaller size, crossfaded, then landed",
         {prepare (48000.0), update (settings (2.0f, 2.0f, 20.0f)), update (settings (0.5f, 2.0f, 20.0f)),
          silence}},
        {"a longer pre-delay",
         {prepare (48000.0), update (settings (1.0f, 2.0f, 5.0f)), update (settings (1.0f, 2.0f, 200.0f))}},
        {"a new rate",
         {prepare (48000.0), update (settings (1.0f, 2.0f, 20.0f)), prepare (96000.0),
          update (settings (1.0f, 2.0f, 20.0f))}},
    };
    for (const auto& c : cases)
    {
        ReverbTank asked;
        std::int64_t first = -1, last = -1;
        for (std::size_t k = 0; k < c.steps.size(); ++k)
        {
            c.steps[k](asked);
            if (k == 0)
                continue; // valid once updated
            // The twin replays steps 0 to k from a new tank each time. Reusing one twin would mean
            // asking it more than once, which is what it must differ in.
            ReverbTank twin;
            for (std::size_t j = 0; j <= k; ++j)
                c.steps[j](twin);
            last = twin.tailSamples();
            if (first < 0)
                first = last;
            EXPECT_EQ (asked.tailSamples(), last) << c.name << ", after step " << k;
        }
        // If the tail were the same at both ends of the history, a tank that never recomputed it
        // could pass the checks above.
        EXPECT_NE (first, last) << c.name << ": the history must change the tail";
    }
}

TEST (ReverbTank, ProcessAllocatesNothing)
{
    ReverbTank tank;
    tank.prepare (48000.0);
    ReverbTank::Settings s;
    std::vector<float> l (512, 0.5f), r (512, -0.25f);
    const auto count = halvek::test::countAllocations (
        [&]
        {
            // The size moves from 0.50 to 0.99 in steps of 0.01, one per block of 512 samples. A
            // fade spans 2400 samples, so new sizes keep arriving while an earlier change is still
            // fading. Preparing the tank and creating the buffers stay outside the count.
            for (int i = 0; i < 50; ++i)
            {
                s.size = 0.5f + 0.01f * (float)i;
                tank.update (s);
                tank.process (l.data(), r.data(), 512);
            }
            tank.clear();
        });
    EXPECT_EQ (count.total(), 0);
}
} // namespace
} // namespace halvek::fx
