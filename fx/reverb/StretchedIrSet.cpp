// Stretch levels of the built-in response: an energy envelope (±5 ms window) of the response is
// read faster by 1/s and each sample takes the gain that moves its own envelope to that target.
#include "fx/reverb/StretchedIrSet.h"

#include "fx/reverb/BuiltInResponse.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> resampleFrom48k (const std::vector<float>& x, double rate)
{
    const double ratio = BuiltInResponse::sampleRate / rate;
    const int count = (int)x.size();
    const int outCount = (int)std::ceil ((double)count / ratio);
    const double fc = 0.97 * std::min (1.0, rate / BuiltInResponse::sampleRate);
    std::vector<float> y ((std::size_t)outCount);
    for (int i = 0; i < outCount; ++i)
    {
        const double t = i * ratio;
        const int base = (int)std::floor (t);
        double sum = 0.0;
        for (int j = std::max (0, base - 31); j <= std::min (count - 1, base + 32); ++j)
        {
            const double d = t - j;
            const double kernel = d == 0.0 ? fc : std::sin (pi * fc * d) / (pi * d);
            const double window =
                0.42 + 0.5 * std::cos (pi * d / 32.0) + 0.08 * std::cos (2.0 * pi * d / 32.0);
            sum += x[(std::size_t)j] * kernel * window;
        }
        y[(std::size_t)i] = (float)sum;
    }
    return y;
}
} // namespace

std::array<std::vector<float>, 2> StretchedIrSet::builtInAt (double rate)
{
    const auto& source = BuiltInResponse::get();
    if (rate == BuiltInResponse::sampleRate)
        return {source.left, source.right};
    // A response sampled at a rate k times higher has k times as many taps over the same time: each
    // tap weighs 1/k as much, so that a signal hears the same reverb at any rate.
    std::array<std::vector<float>, 2> result{resampleFrom48k (source.left, rate),
                                             resampleFrom48k (source.right, rate)};
    const auto weight = (float)(BuiltInResponse::sampleRate / rate);
    for (auto& channel : result)
        for (auto& v : channel)
            v *= weight;
    return result;
}

std::vector<std::vector<float>> StretchedIrSet::responses (double rate, float scaleMin)
{
    const auto [left, right] = builtInAt (rate);
    const int count = (int)left.size();
    std::vector<double> energy ((std::size_t)count + 1, 0.0);
    for (int i = 0; i < count; ++i)
        energy[(std::size_t)i + 1] = energy[(std::size_t)i] +
                                     (double)left[(std::size_t)i] * left[(std::size_t)i] +
                                     (double)right[(std::size_t)i] * right[(std::size_t)i];
    const int w = std::max (1, (int)std::floor (0.005 * rate));
    std::vector<double> envelope ((std::size_t)count);
    double loudest = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const int hi = std::min (i + w + 1, count), lo = std::max (i - w, 0);
        envelope[(std::size_t)i] =
            std::sqrt ((energy[(std::size_t)hi] - energy[(std::size_t)lo]) / (hi - lo));
        loudest = std::max (loudest, envelope[(std::size_t)i]);
    }
    const double floor = loudest * 1e-4;

    std::vector<std::vector<float>> result;
    for (int k = 0; k < levels; ++k)
    {
        const double s = std::clamp (k * 0.125 * (1.0 - scaleMin) + scaleMin, 0.05, 1.0);
        std::vector<double> l (left.begin(), left.end()), r (right.begin(), right.end());
        double stretched = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const double t = i / s;
            const auto m = (std::int64_t)std::floor (t);
            const double target =
                m + 1 < count ? envelope[(std::size_t)m] +
                                    (envelope[(std::size_t)m + 1] - envelope[(std::size_t)m]) * (t - m)
                              : 0.0;
            const double gain = std::min (target / std::max (floor, envelope[(std::size_t)i]), 8.0);
            l[(std::size_t)i] *= gain;
            r[(std::size_t)i] *= gain;
            stretched += l[(std::size_t)i] * l[(std::size_t)i] + r[(std::size_t)i] * r[(std::size_t)i];
        }
        const double scale = std::sqrt (energy[(std::size_t)count] / std::max (1e-20, stretched));
        std::vector<float> lf ((std::size_t)count), rf ((std::size_t)count);
        for (int i = 0; i < count; ++i)
        {
            lf[(std::size_t)i] = (float)(l[(std::size_t)i] * scale);
            rf[(std::size_t)i] = (float)(r[(std::size_t)i] * scale);
        }
        result.push_back (std::move (lf));
        result.push_back (std::move (rf));
    }
    return result;
}

namespace
{
// The levels' spectra of each side, made once for a rate and a smallest scale while any reverb
// plays them: several returns with the reverb hold them once (about 1.5 MB a side at 48 kHz).
struct SharedSides
{
    double rate;
    float scaleMin;
    std::array<std::weak_ptr<const PartitionedConvolver::BlendResponses>, 2> sides;
};

using Sides = std::array<std::shared_ptr<const PartitionedConvolver::BlendResponses>, 2>;

std::mutex sharedMutex;
std::vector<SharedSides> shared;

// The sides kept for the rate and scale, or none; sharedMutex held.
Sides findShared (double rate, float scaleMin)
{
    shared.erase (std::remove_if (shared.begin(), shared.end(),
                                  [] (const SharedSides& s)
                                  { return s.sides[0].expired() || s.sides[1].expired(); }),
                  shared.end());
    for (const auto& s : shared)
        if (s.rate == rate && s.scaleMin == scaleMin)
        {
            Sides found{s.sides[0].lock(), s.sides[1].lock()};
            if (found[0] != nullptr && found[1] != nullptr)
                return found;
        }
    return {};
}

Sides sharedSides (double rate, float scaleMin)
{
    const std::lock_guard lock (sharedMutex);
    return findShared (rate, scaleMin);
}

Sides transformedSides (double rate, float scaleMin)
{
    const auto levelResponses = StretchedIrSet::responses (rate, scaleMin);
    Sides made;
    for (int side = 0; side < 2; ++side)
    {
        const float* data[StretchedIrSet::levels];
        int lengths[StretchedIrSet::levels];
        for (int k = 0; k < StretchedIrSet::levels; ++k)
        {
            const auto& response = levelResponses[(std::size_t) (2 * k + side)];
            data[k] = response.data();
            lengths[k] = (int)response.size();
        }
        made[(std::size_t)side] =
            PartitionedConvolver::transformBlend (data, lengths, StretchedIrSet::levels);
    }
    // Two builds of one rate and scale may transform side by side: the first kept is the one shared.
    const std::lock_guard lock (sharedMutex);
    if (auto found = findShared (rate, scaleMin); found[0] != nullptr)
        return found;
    shared.push_back ({rate, scaleMin, {made[0], made[1]}});
    return made;
}
} // namespace

std::unique_ptr<StretchedIrSet> StretchedIrSet::build (double rate, float scaleMin)
{
    auto set = std::make_unique<StretchedIrSet>();
    auto sides = sharedSides (rate, scaleMin);
    if (sides[0] == nullptr)
        sides = transformedSides (rate, scaleMin);
    for (int side = 0; side < 2; ++side)
        set->sides[(std::size_t)side].initBlend (std::move (sides[(std::size_t)side]), 0.5f * (float)side);
    return set;
}
} // namespace halvek::fx
