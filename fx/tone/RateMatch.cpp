// Feature matching of matched sections across rates. The squared magnitude of a biquad is a ratio
// of two quadratics in cos(w), so its peak and its crossings of a level are roots of quadratics.
#include "fx/tone/RateMatch.h"

#include "fx/tone/MatchedSection.h"
#include "fx/tone/PowerResponse.h"
#include "fx/tone/ShelfMatch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace halvek::fx
{
namespace
{
constexpr double referenceRate = 48000.0;
constexpr int rounds = 4;

// The roots in [-1, 1] of q0 + q1 c + q2 c^2.
int rootsInBand (double q0, double q1, double q2, std::array<double, 2>& out) noexcept
{
    int count = 0;
    const auto keep = [&] (double c)
    {
        if (c >= -1.0 && c <= 1.0 && std::isfinite (c))
            out[(std::size_t)count++] = c;
    };
    if (std::abs (q2) < 1e-300)
    {
        if (q1 != 0.0)
            keep (-q0 / q1);
        return count;
    }
    const double discriminant = q1 * q1 - 4.0 * q2 * q0;
    if (discriminant < 0.0)
        return 0;
    const double s = std::sqrt (discriminant);
    keep ((-q1 + s) / (2.0 * q2));
    keep ((-q1 - s) / (2.0 * q2));
    return count;
}

double hertzOf (double c, double rate) noexcept
{
    return std::acos (std::clamp (c, -1.0, 1.0)) * rate / (2.0 * std::numbers::pi);
}

struct Peak
{
    double hz, db;
};

// Where the response is highest inside the band: a root of N'D - ND'.
std::optional<Peak> peakOf (const PowerResponse& h, double rate) noexcept
{
    const auto& n = h.n;
    const auto& d = h.d;
    std::array<double, 2> roots{};
    const int count = rootsInBand (n[1] * d[0] - n[0] * d[1], 2.0 * (n[2] * d[0] - n[0] * d[2]),
                                   n[2] * d[1] - n[1] * d[2], roots);
    if (count == 0)
        return std::nullopt;
    double best = roots[0];
    for (int i = 1; i < count; ++i)
        if (h.at (roots[(std::size_t)i]) > h.at (best))
            best = roots[(std::size_t)i];
    const double p = h.at (best);
    if (!(p > 0.0))
        return std::nullopt;
    return Peak{hertzOf (best, rate), 10.0 * std::log10 (p)};
}

// The highest frequency below `below` where the power response crosses `power`.
std::optional<double> crossingBelow (const PowerResponse& h, double power, double below, double rate) noexcept
{
    std::array<double, 2> roots{};
    const int count =
        rootsInBand (h.n[0] - power * h.d[0], h.n[1] - power * h.d[1], h.n[2] - power * h.d[2], roots);
    std::optional<double> found;
    for (int i = 0; i < count; ++i)
        if (const double hz = hertzOf (roots[(std::size_t)i], rate); hz < below && (!found || hz > *found))
            found = hz;
    return found;
}

// The bell's peak and the frequency below it where it has half its peak's gain in dB.
struct BellFeatures
{
    Peak peak;
    double halfBelow;
};

std::optional<BellFeatures> bellFeatures (const SectionSettings& s, double rate) noexcept
{
    const PowerResponse h (MatchedSection::design (MatchedSection::bell, s.frequencyHz, s.gainDb, s.q, rate));
    const auto peak = peakOf (h, rate);
    if (!peak || !(peak->db > 0.0))
        return std::nullopt;
    const auto half = crossingBelow (h, std::pow (10.0, peak->db / 20.0), peak->hz, rate);
    if (!half || !(*half > 0.0))
        return std::nullopt;
    return BellFeatures{*peak, *half};
}

// The frequency at which a low-pass is 3 dB below its level at DC.
std::optional<double> cornerOf (const SectionSettings& s, double rate) noexcept
{
    const PowerResponse h (
        MatchedSection::design (MatchedSection::lowPass, s.frequencyHz, s.gainDb, s.q, rate));
    return crossingBelow (h, 0.5 * h.at (1.0), 0.5 * rate, rate);
}

bool usable (const SectionSettings& s, double rate) noexcept
{
    return std::isfinite (s.frequencyHz) && s.frequencyHz > 1.0 && s.frequencyHz < 0.49 * rate &&
           std::isfinite (s.gainDb) && std::isfinite (s.q) && s.q > 0.01;
}
} // namespace

SectionSettings settingsAnsweringAs48k (std::int32_t type, const SectionSettings& at48k,
                                        double sampleRate) noexcept
{
    if (!(sampleRate > 0.0) || sampleRate == referenceRate || at48k.gainDb == 0.0 ||
        type < MatchedSection::bell || type > MatchedSection::lowPass)
        return at48k;
    // Cuts are the exact inverses of the boosts: the boost is matched.
    SectionSettings boost = at48k;
    boost.gainDb = std::abs (at48k.gainDb);
    const double sign = at48k.gainDb < 0.0 && type != MatchedSection::lowPass ? -1.0 : 1.0;
    SectionSettings found = boost;

    if (type == MatchedSection::lowShelf || type == MatchedSection::highShelf)
        found = shelfAnswering (type, boost, referenceRate, sampleRate);
    else if (type == MatchedSection::bell)
    {
        const auto wanted = bellFeatures (boost, referenceRate);
        if (!wanted)
            return at48k;
        for (int round = 0; round < rounds; ++round)
        {
            const auto now = bellFeatures (found, sampleRate);
            if (!now)
                break;
            SectionSettings next = found;
            next.frequencyHz *= wanted->peak.hz / now->peak.hz;
            next.gainDb += wanted->peak.db - now->peak.db;
            next.q *=
                std::log (now->peak.hz / now->halfBelow) / std::log (wanted->peak.hz / wanted->halfBelow);
            if (!usable (next, sampleRate))
                break;
            found = next;
        }
    }
    else
    {
        const auto wanted = cornerOf (boost, referenceRate);
        if (!wanted)
            return at48k;
        for (int round = 0; round < rounds; ++round)
        {
            const auto now = cornerOf (found, sampleRate);
            if (!now || !(*now > 0.0))
                break;
            SectionSettings next = found;
            next.frequencyHz *= *wanted / *now;
            if (!usable (next, sampleRate))
                break;
            found = next;
        }
    }
    found.gainDb *= sign;
    return found;
}
} // namespace halvek::fx
