// Tail length, decay levels and envelopes of natural cells.
#include "sampler/engine/NaturalLevels.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::sampler
{
namespace
{
// Mean of the frames lo to hi - 1, taken from a running sum where entry n holds the energy before
// frame n. With sums 0, 1, 5, 6, lo 1 and hi 3 give (6 - 1) / 2 = 2.5. An empty range gives 0, and
// a difference that rounding pushes below 0 is raised to 0.
template <typename Sum> double meanPower (const Sum& e, std::int64_t lo, std::int64_t hi)
{
    if (lo >= hi)
        return 0.0;
    return std::max ((e[(std::size_t)hi] - e[(std::size_t)lo]) / (double)(hi - lo), 0.0);
}

// Undoes the coding in bandLevels: half decibels below the band's peak, with 255 for nothing
// measured. A peak of 0.01 is -20 dB, so code 40 gives -40 dB. A silent band, a missing entry and
// 255 all give the floor of -140 dB.
float levelDb (const BandLevels& band, std::size_t entry)
{
    if (band.peak <= 0.0f || entry >= band.levels.size() || band.levels[entry] == 255)
        return -140.0f;
    return std::max (10.0f * std::log10 (band.peak) - 0.5f * (float)band.levels[entry], -140.0f);
}
} // namespace

TimePoints naturalTimePoints (float durationSeconds)
{
    const double d = (double)durationSeconds;
    TimePoints t{};
    // Long cells get ten points in equal ratios from 10 ms to the end: 5.12 s is 512 times 10 ms,
    // so the points double, 0.01, 0.02, 0.04 up to 5.12. At 10 ms or less the points are even
    // tenths of the duration, and a duration of 0 puts them all at 0.
    if (d > 0.01)
    {
        t[0] = 0.01;
        for (int k = 1; k <= 8; ++k)
            t[(std::size_t)k] = 0.01 * std::pow (d / 0.01, (double)k / 9.0);
        t[9] = (d / 0.01) * 0.01;
    }
    else
        for (int k = 0; k < 10; ++k)
            t[(std::size_t)k] = ((double)(k + 1) * d) / 10.0;
    return t;
}

// Finds the last frame in any channel louder than the peak less lengthFloorDb, then keeps margin
// frames after it, up to the first channel's length. A floor of 90 dB under a peak of 1.0 puts the
// threshold near 0.0000316. A floor of 0 or less keeps everything, while silence keeps just margin
// + 1 frames at most.
int playableLength (const std::vector<std::vector<float>>& channels, float lengthFloorDb, int margin)
{
    if (channels.empty())
        return 0;
    const auto length = (std::int64_t)channels.front().size();
    if (lengthFloorDb <= 0.0f)
        return (int)length;
    float peak = 0.0f;
    for (const auto& channel : channels)
        for (const float x : channel)
            peak = std::max (peak, std::abs (x));
    const float threshold = peak * std::pow (10.0f, -lengthFloorDb / 20.0f);
    std::int64_t last = 0;
    // Scans backwards and stops at the frame already found, so a later channel can only move last
    // further out. Frames beyond the first channel's length are not looked at.
    for (const auto& channel : channels)
        for (std::int64_t i = std::min<std::int64_t> (length, (std::int64_t)channel.size()) - 1; i > last;
             --i)
            if (std::abs (channel[(std::size_t)i]) > threshold)
            {
                last = i;
                break;
            }
    return (int)std::min<std::int64_t> (last + margin + 1, length);
}

namespace
{
// The levels of one band from its running sum: a whole one, a sparse one, or one that notes the
// entries read (which follow from the sum's size alone, never from its values).
template <typename Sum> BandLevels bandLevels (const Sum& e, const TimePoints& t, double rate)
{
    const auto count = (std::int64_t)e.size();
    // Also holds for an empty sum, where both bounds are 0.
    const auto clampIndex = [count] (std::int64_t i)
    { return std::clamp<std::int64_t> (i, 0, std::max<std::int64_t> (count - 1, 0)); };
    std::array<double, 11> p{};
    for (int k = 1; k <= 10; ++k)
    {
        // Each point averages from 0.75 to 1.25 times its own time, so the window widens as the
        // tail goes on: 10 ms at 48 kHz covers frames 360 to 600. hi is at least lo + 1 before the
        // clamp, which can still leave an empty range at the very end.
        const double x = t[(std::size_t) (k - 1)] * rate;
        const std::int64_t lo = clampIndex ((std::int64_t)std::floor (0.75 * x));
        std::int64_t hi = (std::int64_t)std::ceil (1.25 * x);
        hi = clampIndex (std::max (hi, lo + 1));
        p[(std::size_t)k] = count > 0 ? meanPower (e, lo, hi) : 0.0;
    }
    const std::int64_t w = std::max<std::int64_t> (std::lround (0.002 * rate), 1);
    const std::int64_t end = std::min<std::int64_t> (std::lround (rate * t[0]), count - 1);
    const std::int64_t m = std::max (end, w);
    // Entry 0 is the attack: the loudest 2 ms window within the first time point, 96 frames at 48
    // kHz. Starting from p[1] means it is never below the first point's average.
    p[0] = p[1];
    if (count > 0)
        for (std::int64_t s = 0; s <= m - w; ++s)
        {
            const std::int64_t lo = std::min (s, count - 1);
            const std::int64_t hi = clampIndex (std::max (s + w, lo + 1));
            p[0] = std::max (p[0], meanPower (e, lo, hi));
        }
    BandLevels out;
    out.peak = (float)*std::max_element (p.begin(), p.end());
    out.levels.assign (11, 255);
    // Every read of e has to come before this return. EntryRecorder reads zeros and leaves here,
    // so a read added further down would be missing from measuredEnergyEntries.
    if (out.peak <= 0.0f)
        return out;
    for (std::size_t k = 0; k < 11; ++k)
        if (p[k] > 0.0)
        {
            // The factor of -20 on a power ratio counts half decibels: a tenth of the peak is 10
            // dB down and gives 20. Values from 254.5 up stay at 255, so rounding cannot reach
            // that mark by itself. The clamp at 0 covers a float peak rounded just below p[k].
            const double v = -20.0 * std::log10 (p[k] / (double)out.peak);
            if (v < 254.5)
                out.levels[k] = (std::uint8_t)std::lround (std::max (v, 0.0));
        }
    return out;
}

// Notes every entry read and reads 0 there.
struct EntryRecorder
{
    // The size steers the clamping in bandLevels, so it must equal that of the sum being stood in
    // for.
    std::size_t count = 0;
    std::vector<std::int64_t>* read = nullptr;

    std::size_t size() const noexcept { return count; }
    double operator[] (std::size_t entry) const
    {
        read->push_back ((std::int64_t)entry);
        return 0.0;
    }
};

template <typename Sum>
NaturalLevels levelsOf (int frames, bool hasBand, const Sum& low, const Sum& high, const Sum& band,
                        double rate)
{
    NaturalLevels out;
    out.duration = (float)((double)frames / rate);
    out.thirdUsed = hasBand;
    // Built from the float duration that is stored, not from frames, so buildEnvelopes later
    // derives the same points from it.
    const auto t = naturalTimePoints (out.duration);
    out.profiles[lowBand] = bandLevels (low, t, rate);
    out.profiles[highBand] = bandLevels (high, t, rate);
    if (hasBand)
        out.profiles[pitchBand] = bandLevels (band, t, rate);
    return out;
}
} // namespace

double SparseEnergySum::operator[] (std::size_t entry) const noexcept
{
    // Needs entries sorted, with values in step. An entry that was not kept reads as NaN, not as
    // 0.
    const auto it = std::lower_bound (entries.begin(), entries.end(), (std::int64_t)entry);
    if (it == entries.end() || *it != (std::int64_t)entry)
        return std::numeric_limits<double>::quiet_NaN();
    return values[(std::size_t) (it - entries.begin())];
}

BandLevels measureBandLevels (const EnergySum& e, const TimePoints& t, double rate)
{
    return bandLevels (e, t, rate);
}

NaturalLevels measureLevels (int frames, bool hasBand, const EnergySum& low, const EnergySum& high,
                             const EnergySum& band, double rate)
{
    return levelsOf (frames, hasBand, low, high, band, rate);
}

// Shares its arithmetic with the whole-sum overload through one template, so both give the same
// levels when the sparse sums hold the entries that measuredEnergyEntries lists for these frames
// and rate.
NaturalLevels measureLevels (int frames, bool hasBand, const SparseEnergySum& low,
                             const SparseEnergySum& high, const SparseEnergySum& band, double rate)
{
    return levelsOf (frames, hasBand, low, high, band, rate);
}

std::vector<std::int64_t> measuredEnergyEntries (int frames, double rate)
{
    std::vector<std::int64_t> read;
    // One entry more than there are frames, as a running sum has. The same recorder stands for all
    // three bands, which read the same places, so the duplicates are removed after sorting.
    const EntryRecorder sum{(std::size_t)std::max (frames, 0) + 1, &read};
    (void)levelsOf (frames, true, sum, sum, sum, rate);
    std::sort (read.begin(), read.end());
    read.erase (std::unique (read.begin(), read.end()), read.end());
    return read;
}

// Turns the eleven coded levels into energy per hop, interpolating in decibels between time
// points: halfway from -20 to -30 dB is -25 dB. Before the first point the attack level holds, and
// from the last point on the final level does.
std::vector<float> expandEnvelope (const BandLevels& band, const TimePoints& t, int hopFrames, int hops,
                                   double rate)
{
    std::vector<float> out ((std::size_t)std::max (hops, 0), 0.0f);
    if (band.peak <= 0.0f)
        return out;
    std::size_t j = 0;
    for (int i = 0; i < hops; ++i)
    {
        const double tc = ((double)i + 0.5) * hopFrames / rate;
        float level;
        if (tc < t[0])
            level = levelDb (band, 0);
        else if (tc >= t[9])
            level = levelDb (band, 10);
        else
        {
            // Hop centres only grow, so j never has to go back. Stopping at 8 keeps t[j + 1] and
            // level j + 2 within their arrays.
            while (j < 8 && tc >= t[j + 1])
                ++j;
            level = levelDb (band, j + 1);
            // Coinciding points would divide by 0; the level at t[j] is then used as it is.
            if (t[j] < t[j + 1])
            {
                const float l2 = levelDb (band, j + 2);
                const float f = (float)std::clamp ((tc - t[j]) / (t[j + 1] - t[j]), 0.0, 1.0);
                level = l2 * f + level * (1.0f - f);
            }
        }
        // The -140 dB floor becomes exactly 0, not a tiny power. Multiplying by hopFrames makes
        // mean power into the energy of one hop.
        out[(std::size_t)i] = level <= -140.0f ? 0.0f : std::pow (10.0f, level / 10.0f) * (float)hopFrames;
    }
    return out;
}

Envelopes buildEnvelopes (const NaturalLevels& levels, int hopFrames, double rate)
{
    Envelopes out;
    out.frames = (int)std::max<long> (std::lround ((double)levels.duration * rate), 1);
    // One hop more than fit whole, so a part hop at the end is covered: 1000 frames in hops of 256
    // give 4. hopFrames must not be 0.
    const int hops = out.frames / hopFrames + 1;
    const auto t = naturalTimePoints (levels.duration);
    out.low = expandEnvelope (levels.profiles[lowBand], t, hopFrames, hops, rate);
    out.high = expandEnvelope (levels.profiles[highBand], t, hopFrames, hops, rate);
    if (levels.thirdUsed)
        out.band = expandEnvelope (levels.profiles[pitchBand], t, hopFrames, hops, rate);
    return out;
}

// Mean power around each hop boundary, one more value than there are hops. With 64-frame hops and
// smoothFrames of 512, half is 4 and value i sums hops i - 4 to i + 3, divided by 512. Hops
// outside the envelope count as 0 while the divisor stays whole, so the ends taper. smoothFrames
// under two hops makes half 0 and all values 0.
std::vector<double> smoothBandPower (const std::vector<float>& env, int smoothFrames, int hopFrames)
{
    if (env.empty())
        return {};
    const auto count = (std::int64_t)env.size();
    const std::int64_t half = smoothFrames / (2 * hopFrames);
    const auto at = [&] (std::int64_t k) { return k >= 0 && k < count ? (double)env[(std::size_t)k] : 0.0; };
    std::vector<double> out ((std::size_t)count + 1);
    double s = 0.0;
    for (std::int64_t k = -half; k <= half - 1; ++k)
        s += at (k);
    for (std::int64_t i = 0; i <= count; ++i)
    {
        out[(std::size_t)i] = std::max (s / (double)smoothFrames, 0.0);
        // Slides the window one hop on without summing again. Rounding can leave s a little below
        // 0, which the clamp above catches in the output.
        s += at (i + half) - at (i - half);
    }
    return out;
}
} // namespace halvek::sampler
