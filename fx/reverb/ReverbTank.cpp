// The plate tank per sample: pre-delay, bandwidth and shelf, four input diffusers, the two tank
// sides (modulated allpass, delay, two-band damping, allpass, delay) feeding each other, output and
// early taps, width. Lengths crossfade linearly when the geometry changes.
#include "fx/reverb/ReverbTank.h"

#include "fx/reverb/FrameCeiling.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Nominal lengths at the reference rate and size 1: modulated allpass, delay 1, allpass 2,
// delay 2 of the left and the right side.
constexpr float sideNominal[2][4] = {{672, 4453, 450, 5070}, {908, 4217, 664, 5155}};
// Lengths of the four input diffusers at the reference rate. prepare() scales them by the sample
// rate alone, so the size setting leaves them unchanged and they take no part in the crossfade.
constexpr float diffuserNominal[4] = {142, 107, 379, 277};

// One output tap: which side and line it reads, how far back at the reference rate and size 1, and
// the sign it is summed with.
struct TapSpec
{
    int side;
    int line; // 1 delay 1, 2 allpass 2, 3 delay 2
    float nominal;
    float sign;
};

// Row 0 feeds the left output and takes four taps from the right side and three from the left; row
// 1 mirrors that. Reading mostly from the opposite side decorrelates the two outputs.
constexpr TapSpec outputTapSpecs[2][7] = {
    {{1, 1, 266, 1},
     {1, 1, 2974, -1},
     {1, 2, 478, -1},
     {1, 3, 1996, -1},
     {0, 1, 1990, 1},
     {0, 2, 47, 1},
     {0, 3, 1066, -1}},
    {{0, 1, 353, 1},
     {0, 1, 3627, 1},
     {0, 2, 307, 1},
     {0, 3, 2673, -1},
     {1, 1, 2111, -1},
     {1, 2, 84, -1},
     {1, 3, 121, 1}},
};

// Positions as fractions of the early spread: with 30 ms at 48 kHz, 0.17 becomes 244.8, rounded to
// 245 samples. The 0.0 entry is raised to one sample by the clamp in computeLengths().
constexpr float earlyFractions[2][6] = {{0.0f, 0.17f, 0.31f, 0.52f, 0.71f, 0.93f},
                                        {0.06f, 0.23f, 0.40f, 0.61f, 0.82f, 1.0f}};
constexpr float earlyWeights[2][6] = {{1.0f, -0.85f, 0.7f, -0.6f, 0.45f, -0.35f},
                                      {1.0f, -0.8f, 0.72f, -0.55f, 0.48f, -0.3f}};

// The 8 spare samples keep the later clamp to mask - 4 from shortening a line at its largest
// setting: the mask is at least rounded + 7, so the limit is at least rounded + 3.
int withMargin (long rounded)
{
    return (int)std::max (rounded, 1L) + 8;
}

// One-pole low-pass coefficient for a cutoff held between 10 Hz and 0.45 of the rate. 1500 Hz at
// 48 kHz gives 1 - exp(-0.196), about 0.178.
float coefficient (float f, float rate)
{
    const double frequency = f < 10.0f ? 10.0 : std::min ((double)f, 0.45 * rate);
    return (float)(1.0 - std::exp (-2.0 * pi * frequency / rate));
}
} // namespace

void ReverbTank::DelayLine::allocate (int minimumLength)
{
    // The length must be a power of two, because read() and advance() wrap with a bit mask. With
    // mask 15, write 3 and delay 5, the index is -2 & 15 = 14. A request for 12008 samples gets
    // 16384.
    int length = 1;
    while (length < minimumLength)
        length *= 2;
    buffer.assign ((std::size_t)length, 0.0f);
    mask = length - 1;
    write = 0;
}

// 4-point Catmull-Rom between the samples at whole delays ⌊d⌋ and ⌊d⌋ + 1.
float ReverbTank::DelayLine::readCubic (float delay) const noexcept
{
    // The interpolation reads from whole - 1 to whole + 2, so these bounds keep it between delay
    // 1, the newest sample already stored, and mask - 2. Delay 0 would be the slot that this
    // sample has yet to write.
    delay = std::clamp (delay, 2.0f, (float)(mask - 4));
    const int whole = (int)delay;
    const float t = delay - (float)whole;
    const float y0 = read (whole - 1), y1 = read (whole), y2 = read (whole + 1), y3 = read (whole + 2);
    return y1 +
           0.5f * t *
               (y2 - y0 + t * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + t * (3.0f * (y1 - y2) + y3 - y0)));
}

void ReverbTank::prepare (double sampleRate)
{
    rate = (float)sampleRate;
    const double r = sampleRate;
    preDelay.allocate (withMargin (std::lround (r * 250.0 / 1000.0)));
    for (int i = 0; i < 4; ++i)
    {
        diffusers[i].allocate (withMargin (std::lround (diffuserNominal[i] * r / referenceRate)));
        diffuserLengths[i] =
            std::clamp ((int)std::lround (diffuserNominal[i] * r / referenceRate), 2, diffusers[i].mask - 4);
    }
    early.allocate (withMargin (std::lround (r * 80.0 / 1000.0)));
    const long modulation = std::max (1L, std::lround (r * 2.0 / 1000.0));
    for (int s = 0; s < 2; ++s)
    {
        auto& side = sides[s];
        // Besides twice the nominal length for size 2, this line needs room for the modulation
        // swing, which update() limits to 2 ms, and for the interpolation points. A larger depth
        // limit there needs a larger allocation here.
        side.allpass1.allocate ((
            int)(std::max (1L, std::lround (2.0 * sideNominal[s][0] * r / referenceRate)) + modulation + 12));
        side.delay1.allocate (withMargin (std::lround (2.0 * sideNominal[s][1] * r / referenceRate)));
        side.allpass2.allocate (withMargin (std::lround (2.0 * sideNominal[s][2] * r / referenceRate)));
        side.delay2.allocate (withMargin (std::lround (2.0 * sideNominal[s][3] * r / referenceRate)));
    }
    // Minus one lies outside the clamped range of all three settings, so the next update() must
    // recompute the lengths, and the negative lastSize makes it apply them at once.
    lastSize = lastPreDelay = lastSpread = -1.0f;
    lastLowDecay = lastHighDecay = -1.0f;
    knownTail = -1;
    crossfading = false;
    fadePosition = 0.0f;
    lfoPhase[0] = 0.0;
    lfoPhase[1] = 0.25;
    lfo[0] = lfo[1] = 0.0f;
    clear();
}

void ReverbTank::clear() noexcept
{
    auto zero = [] (DelayLine& line) { std::fill (line.buffer.begin(), line.buffer.end(), 0.0f); };
    zero (preDelay);
    zero (early);
    for (auto& d : diffusers)
        zero (d);
    for (auto& side : sides)
    {
        zero (side.allpass1);
        zero (side.delay1);
        zero (side.allpass2);
        zero (side.delay2);
        side.damp = side.cross = 0.0f;
    }
    bandwidthState = shelfState = 0.0f;
}

void ReverbTank::requestJump() noexcept
{
    // Only markers are reset here: the current lengths stay in use until update() runs. A running
    // crossfade is dropped, since update() ignores length changes while one is active.
    lastSize = lastPreDelay = lastSpread = -1.0f;
    crossfading = false;
    fadePosition = 0.0f;
}

void ReverbTank::computeLengths (float s, float p, float e) noexcept
{
    // A negative lastSize marks the first update after prepare() or requestJump(). Current and
    // target are then set together; otherwise only the target moves and run() fades towards it.
    const bool immediate = lastSize < 0.0f;
    auto set = [immediate] (Length& length, int value)
    {
        length.target = value;
        if (immediate)
            length.current = value;
    };
    // Samples per reference-rate sample, size included. At 48 kHz and size 0.5 it is about 0.806,
    // which turns the nominal 4453 into 3591 samples.
    const double scale = (double)s * rate / referenceRate;
    for (int side = 0; side < 2; ++side)
    {
        auto& sd = sides[side];
        set (sd.allpass1Length,
             std::clamp ((int)std::lround (sideNominal[side][0] * scale), 2, sd.allpass1.mask - 4));
        set (sd.delay1Length,
             std::clamp ((int)std::lround (sideNominal[side][1] * scale), 2, sd.delay1.mask - 4));
        set (sd.allpass2Length,
             std::clamp ((int)std::lround (sideNominal[side][2] * scale), 2, sd.allpass2.mask - 4));
        set (sd.delay2Length,
             std::clamp ((int)std::lround (sideNominal[side][3] * scale), 2, sd.delay2.mask - 4));
    }
    int pre = (int)std::lround ((double)p * rate / 1000.0);
    if (pre < 3)
        pre = 2;
    set (preDelayLength, std::min (pre, preDelay.mask - 4));
    for (int o = 0; o < 2; ++o)
        for (int t = 0; t < 7; ++t)
        {
            const auto& spec = outputTapSpecs[o][t];
            const auto& line = lineOf (spec.side, spec.line);
            // Taps are read after the line's write in the same sample, so 1 is the shortest delay
            // that reaches an earlier sample, and mask is the longest the buffer holds.
            set (outputTaps[o][t], std::clamp ((int)std::lround (spec.nominal * scale), 1, line.mask));
        }
    for (int o = 0; o < 2; ++o)
        for (int t = 0; t < 6; ++t)
            set (earlyTaps[o][t],
                 std::clamp ((int)std::lround ((double)earlyFractions[o][t] * e * rate / 1000.0), 1,
                             early.mask));
    if (!immediate)
    {
        crossfading = true;
        fadePosition = 0.0f;
        // The fade lasts 50 ms whatever the size of the change: 2400 samples at 48 kHz, a step of
        // 1/2400.
        fadeStep = 1.0f / (float)std::max (1L, std::lround (0.05 * rate));
    }
}

void ReverbTank::update (const Settings& settings) noexcept
{
    const float s = std::clamp (settings.size, 0.25f, 2.0f);
    const float p = std::clamp (settings.preDelayMs, 0.25f, 250.0f);
    const float e = std::clamp (settings.earlySpreadMs, 1.0f, 80.0f);
    bool recomputed = false;
    // A change that arrives during a crossfade is held back, because moving the targets midway
    // would make the output jump. The last values stay as they were, so the first update() after
    // the landing still sees the difference.
    if ((s != lastSize || p != lastPreDelay || e != lastSpread) && !crossfading)
    {
        computeLengths (s, p, e);
        lastSize = s;
        lastPreDelay = p;
        lastSpread = e;
        lastLowDecay = lastHighDecay = -1.0f;
        recomputed = true;
    }
    if (recomputed || settings.lowDecay != lastLowDecay || settings.highDecay != lastHighDecay)
    {
        for (auto& side : sides)
        {
            // Time for one pass through this side, from the target lengths, so during a crossfade
            // the gains already fit the new geometry.
            const double loop = (double)(side.allpass1Length.target + side.delay1Length.target +
                                         side.allpass2Length.target + side.delay2Length.target) /
                                rate;
            // The gain is applied once per pass and adds up to -60 dB after the decay time. At
            // size 1 the left side takes 10645 / 29761 = 0.358 s, so a 2 s decay needs -10.7 dB
            // per pass, a gain of about 0.29.
            side.lowGain = (float)std::pow (10.0, -3.0 * loop / std::max ((double)settings.lowDecay, 0.05));
            side.highGain = (float)std::pow (10.0, -3.0 * loop / std::max ((double)settings.highDecay, 0.05));
        }
        lastLowDecay = settings.lowDecay;
        lastHighDecay = settings.highDecay;
    }
    kBandwidth = coefficient (settings.bandwidthHz, rate);
    kShelf = coefficient (settings.lowShelfHz, rate);
    kDamp = coefficient (settings.dampingHz, rate);
    kCross = coefficient (settings.crossoverHz, rate);
    // Stored as gain minus one because run() adds the scaled low band to the full signal: 0 dB
    // gives 0 and leaves it unchanged, +6 dB gives about 0.995.
    shelfGain = (float)std::pow (10.0, std::clamp (settings.lowShelfDb, -24.0f, 24.0f) / 20.0) - 1.0f;
    earlyLevel = std::clamp (settings.earlyLevel, 0.0f, 4.0f);
    inputDiffusion1 = std::clamp (settings.inputDiffusion1, 0.0f, 0.95f);
    inputDiffusion2 = std::clamp (settings.inputDiffusion2, 0.0f, 0.95f);
    decayDiffusion1 = std::clamp (settings.decayDiffusion1, 0.0f, 0.95f);
    decayDiffusion2 = std::clamp (settings.decayDiffusion2, 0.0f, 0.95f);
    depth = std::clamp (settings.modDepthMs, 0.0f, 2.0f) * rate / 1000.0f;
    width = std::clamp (settings.width, 0.0f, 1.0f);
    // In turns per sample. The second oscillator runs at 0.7071 of the first, so the modulation of
    // the two sides drifts apart instead of repeating together.
    lfoIncrement[0] = std::clamp ((double)settings.modRateHz, 0.0, 10.0) / rate;
    lfoIncrement[1] = lfoIncrement[0] * 0.7071;
    knownTail = -1;
}

const ReverbTank::DelayLine& ReverbTank::lineOf (int sideIndex, int line) const noexcept
{
    const auto& side = sides[sideIndex];
    return line == 1 ? side.delay1 : line == 2 ? side.allpass2 : side.delay2;
}

// Blends the reads at the old and new length by fadePosition. The plain variant compiles to a
// single read, which is right only while current equals target.
template <bool crossfade> float ReverbTank::tap (const DelayLine& line, const Length& length) const noexcept
{
    const float a = line.read (length.current);
    if constexpr (!crossfade)
        return a;
    else
        return a + (line.read (length.target) - a) * fadePosition;
}

// Works sample by sample: all lines are read and written at their current index, then advanced
// together. Returns the index after the last sample processed, which lies before `to` when a
// crossfade lands early.
template <bool crossfade> int ReverbTank::run (float* left, float* right, int from, int to) noexcept
{
    for (int i = from; i < to; ++i)
    {
        preDelay.put ((left[i] + right[i]) * 0.5f);
        const float x = tap<crossfade> (preDelay, preDelayLength);
        bandwidthState += (x - bandwidthState) * kBandwidth;
        shelfState += (bandwidthState - shelfState) * kShelf;
        // shelfState is the low band of the bandwidth-limited signal; adding it scaled boosts or
        // cuts only the lows.
        float u = bandwidthState + shelfGain * shelfState;

        for (int d = 0; d < 4; ++d)
        {
            const float g = d < 2 ? inputDiffusion1 : inputDiffusion2;
            auto& line = diffusers[d];
            const float z = line.read (diffuserLengths[d]);
            // Schroeder allpass: the line stores the input plus g times the delayed value, and the
            // output subtracts g times what was stored, so the magnitude response stays flat while
            // echoes multiply.
            const float v = u + g * z;
            line.put (v);
            u = z - g * v;
            // The early reflections tap the signal after the second diffuser, ahead of the tank,
            // so size and decay do not affect them.
            if (d == 1)
                early.put (u);
        }

        // Each side is fed from the end of the other, which closes the figure-eight: a signal
        // passes through both sides before it returns to where it started.
        const float feedback[2] = {tap<crossfade> (sides[1].delay2, sides[1].delay2Length),
                                   tap<crossfade> (sides[0].delay2, sides[0].delay2Length)};
        for (int s = 0; s < 2; ++s)
        {
            auto& side = sides[s];
            const float in = u + feedback[s];
            const float modulation = lfo[s] * depth;
            float z = side.allpass1.readCubic ((float)side.allpass1Length.current + modulation);
            // The same modulation is added to both lengths, so the fade blends two equally
            // modulated reads.
            if constexpr (crossfade)
                z += (side.allpass1.readCubic ((float)side.allpass1Length.target + modulation) - z) *
                     fadePosition;
            // The signs of decayDiffusion1 are the reverse of those in the diffusers and in the
            // second allpass; both of its uses must change together or the stage stops being an
            // allpass.
            const float v = in - decayDiffusion1 * z;
            side.allpass1.put (v);
            side.delay1.put (z + decayDiffusion1 * v);

            const float y = tap<crossfade> (side.delay1, side.delay1Length);
            side.damp += (y - side.damp) * kDamp;
            side.cross += (side.damp - side.cross) * kCross;
            // cross holds the band below the crossover and damp - cross the rest, so each band
            // gets its own decay. With equal gains the split cancels out and only the damping
            // filter remains.
            const float damped = side.lowGain * side.cross + side.highGain * (side.damp - side.cross);

            const float z2 = tap<crossfade> (side.allpass2, side.allpass2Length);
            const float v2 = damped + decayDiffusion2 * z2;
            side.allpass2.put (v2);
            side.delay2.put (z2 - decayDiffusion2 * v2);
        }

        float out[2];
        for (int o = 0; o < 2; ++o)
        {
            float sum = 0.0f;
            for (int t = 0; t < 7; ++t)
            {
                const auto& spec = outputTapSpecs[o][t];
                sum += spec.sign * tap<crossfade> (lineOf (spec.side, spec.line), outputTaps[o][t]);
            }
            float reflections = 0.0f;
            for (int t = 0; t < 6; ++t)
                reflections += earlyWeights[o][t] * tap<crossfade> (early, earlyTaps[o][t]);
            out[o] = sum + earlyLevel * reflections;
        }
        // Width scales only the difference of the channels: 0 gives the same signal on both, 1
        // keeps the full stereo image. The result replaces the input, so no dry signal remains in
        // the buffers.
        const float mid = (out[0] + out[1]) * 0.5f;
        const float side = (out[0] - out[1]) * 0.5f * width;
        left[i] = (mid + side) * 0.6f;
        right[i] = (mid - side) * 0.6f;

        // Advancing waits until every read and write of this sample is done, since delays are
        // counted from the shared write position.
        preDelay.advance();
        early.advance();
        for (auto& d : diffusers)
            d.advance();
        for (auto& s : sides)
        {
            s.allpass1.advance();
            s.delay1.advance();
            s.allpass2.advance();
            s.delay2.advance();
        }
        for (int s = 0; s < 2; ++s)
        {
            lfoPhase[s] += lfoIncrement[s];
            if (lfoPhase[s] >= 1.0)
                lfoPhase[s] -= 1.0;
            const float xs = (float)(2.0 * lfoPhase[s] - 1.0);
            // Parabolic approximation of a sine within ±1: phases 0 and 0.5 give 0, 0.25 gives -1
            // and 0.75 gives +1. advanceModulation() uses the same formula and must stay matched
            // to it.
            lfo[s] = 4.0f * xs * (1.0f - std::fabs (xs));
        }

        if constexpr (crossfade)
        {
            fadePosition += fadeStep;
            if (fadePosition >= 1.0f)
            {
                // Once the fade is complete the targets become the current lengths, all in the
                // same sample, so the plain loop carries on from the new geometry.
                auto land = [] (Length& l) { l.current = l.target; };
                land (preDelayLength);
                for (auto& s : sides)
                {
                    land (s.allpass1Length);
                    land (s.delay1Length);
                    land (s.allpass2Length);
                    land (s.delay2Length);
                }
                for (auto& row : outputTaps)
                    for (auto& l : row)
                        land (l);
                for (auto& row : earlyTaps)
                    for (auto& l : row)
                        land (l);
                fadePosition = 0.0f;
                crossfading = false;
                // The tail counts the longer of current and target, so it may shrink once the old
                // lengths are gone.
                knownTail = -1;
                return i + 1;
            }
        }
    }
    return to;
}

void ReverbTank::processPlain (float* left, float* right, int from, int to) noexcept
{
    run<false> (left, right, from, to);
}

int ReverbTank::processCrossfading (float* left, float* right, int from, int to) noexcept
{
    return run<true> (left, right, from, to);
}

void ReverbTank::process (float* left, float* right, int n) noexcept
{
    int i = 0;
    // A crossfade may end inside the block; the plain loop then takes over at the index returned.
    if (crossfading)
        i = processCrossfading (left, right, 0, n);
    if (i < n)
        processPlain (left, right, i, n);
}

std::int64_t ReverbTank::tailSamples() const noexcept
{
    // Worked out on the first request after a reset to -1 and kept, which is why the member is
    // mutable.
    if (knownTail < 0)
        knownTail = workOutTail();
    return knownTail;
}

std::int64_t ReverbTank::workOutTail() const noexcept
{
    // During a crossfade both lengths are still being read, so the longer one bounds the tail.
    const auto longer = [] (const Length& length)
    { return (std::int64_t)std::max (length.current, length.target); };
    std::int64_t path = longer (preDelayLength);
    for (const int length : diffuserLengths)
        path += length;
    std::int64_t early = 0;
    for (const auto& row : earlyTaps)
        for (const auto& tap : row)
            early = std::max (early, longer (tap));
    std::int64_t loop = 0;
    for (const auto& side : sides)
        loop += longer (side.allpass1Length) + longer (side.delay1Length) + longer (side.allpass2Length) +
                longer (side.delay2Length);
    // The slower band sets the tail, with the same 0.05 s floor as the gains in update(). 2.5
    // times a 60 dB decay is 150 dB: a 2 s decay at 48 kHz contributes 240000 samples.
    const double decay = std::max ({(double)lastLowDecay, (double)lastHighDecay, 0.05});
    return path + early + loop + frameCeiling (2.5 * decay * rate);
}

// Covers any number of frames in one step: from phase 0.25, 48000 frames at 0.9 Hz and 48 kHz add
// 0.9 turns, giving 1.15 and so a phase of 0.15.
void ReverbTank::advanceModulation (std::int64_t frames) noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        // The whole turns dropped: for a phase of zero or more, exactly fmod (phase, 1.0), without
        // the call into the maths library that a resting reverb would make every block.
        const double phase = lfoPhase[s] + (double)frames * lfoIncrement[s];
        lfoPhase[s] = phase - (double)(std::int64_t)phase;
        const float xs = (float)(2.0 * lfoPhase[s] - 1.0);
        lfo[s] = 4.0f * xs * (1.0f - std::fabs (xs));
    }
}

// During a crossfade this reports the old length until the landing. For the first allpass it is
// the centre length, without the modulation.
int ReverbTank::currentLength (Line line) const noexcept
{
    switch (line)
    {
    case Line::preDelay:
        return preDelayLength.current;
    case Line::leftAllpass1:
        return sides[0].allpass1Length.current;
    case Line::leftDelay1:
        return sides[0].delay1Length.current;
    case Line::leftAllpass2:
        return sides[0].allpass2Length.current;
    case Line::leftDelay2:
        return sides[0].delay2Length.current;
    case Line::rightAllpass1:
        return sides[1].allpass1Length.current;
    case Line::rightDelay1:
        return sides[1].delay1Length.current;
    case Line::rightAllpass2:
        return sides[1].allpass2Length.current;
    case Line::rightDelay2:
        return sides[1].delay2Length.current;
    }
    return 0;
}
} // namespace halvek::fx
