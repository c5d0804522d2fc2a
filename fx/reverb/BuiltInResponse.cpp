// Generator of the built-in response: Gaussian noise from a fixed 64-bit linear congruential
// sequence, lightly low-passed, under a 12 ms attack and an exponential decay of 0.3 s to -60 dB;
// each channel is then set to its peak and energy exactly. Same numbers on every platform.
#include "fx/reverb/BuiltInResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace halvek::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

class Sequence
{
public:
    explicit Sequence (std::uint64_t seed) : state (seed) {}

    // Uniform in (0, 1).
    double uniform() noexcept
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return ((double)(state >> 11) + 0.5) / 9007199254740992.0;
    }

    double gaussian() noexcept
    {
        const double u = uniform(), v = uniform();
        return std::sqrt (-2.0 * std::log (u)) * std::cos (2.0 * pi * v);
    }

private:
    std::uint64_t state;
};

std::vector<float> channel (std::uint64_t seed, int start, double energy)
{
    constexpr int n = BuiltInResponse::length;
    const double rate = BuiltInResponse::sampleRate;
    Sequence random (seed);
    std::vector<double> x ((std::size_t)n, 0.0);
    double smooth = 0.0;
    const int attack = (int)(0.012 * rate);
    for (int i = start; i < n; ++i)
    {
        const double t = (double)(i - start) / rate;
        smooth += (random.gaussian() - smooth) * 0.6;
        const double rise = std::min (1.0, (double)(i - start + 1) / attack);
        x[(std::size_t)i] = smooth * rise * std::pow (10.0, -3.0 * t / 0.3);
    }
    // The loudest sample becomes the peak; the others are scaled to bring the energy to `energy`.
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs (x[i]) > std::fabs (x[loudest]))
            loudest = i;
    const double peak = BuiltInResponse::peak;
    double rest = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (i != loudest)
            rest += x[i] * x[i];
    const double scale = std::sqrt ((energy - peak * peak) / rest);
    std::vector<float> result ((std::size_t)n);
    for (std::size_t i = 0; i < x.size(); ++i)
        result[i] = (float)(i == loudest ? std::copysign (peak, x[i]) : x[i] * scale);
    return result;
}
} // namespace

const BuiltInResponse& BuiltInResponse::get()
{
    static const BuiltInResponse response = []
    {
        BuiltInResponse r;
        r.left = channel (0x5eed0001, leftSilence, leftEnergy);
        r.right = channel (0x5eed0002, 0, rightEnergy);
        return r;
    }();
    return response;
}
} // namespace halvek::fx
