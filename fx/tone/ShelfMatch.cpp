// The shelf fit. A shelf's response near the reference rate's Nyquist is bent by the matched
// design, so a shelf at another rate with the same corner differs by up to a decibel at the top of
// the band; its three settings follow the bend within 0.1 dB over the band both rates reach for
// every shelf the channel equaliser makes. A 48 kHz shelf with a large gain and its upper corner
// past 16 kHz is bent further than one shelf at another rate can follow: the fit comes nearer.
#include "fx/tone/ShelfMatch.h"

#include "fx/tone/MatchedSection.h"
#include "fx/tone/PowerResponse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace halvek::fx
{
// Named apart from the other sections' helpers, with which batched builds compile this file.
namespace shelffit
{
namespace
{
constexpr int points = 28;
constexpr int rounds = 12;
constexpr int triesPerRound = 4;
constexpr int reweightings = 3;
// A largest power error below this (about 0.02 dB) ends the search.
constexpr double goodEnough = 0.0046;
constexpr double lowestHz = 20.0, highestHz = 20000.0;

using Vector = std::array<double, 3>; // log frequency, gain in dB, log Q
using Residuals = std::array<double, points>;

struct Fit
{
    Vector x;
    double cost;
};

// The fitted points: cos(w) at the target rate and the reference power's inverse.
struct Grid
{
    std::array<double, points> cosine{}, inverseWanted{}, weight{};
};

SectionSettings settingsOf (const Vector& x) noexcept
{
    return {std::exp (x[0]), x[1], std::exp (x[2])};
}

// The power errors (p - 1) / sqrt(p) of the power ratios p, as even in a boost as in a cut and
// close to ln p where small, and their sum of squares (infinite where the design is not usable).
double residualsOf (std::int32_t type, const Vector& x, double rate, const Grid& grid, Residuals& r) noexcept
{
    const auto s = settingsOf (x);
    const PowerResponse h (MatchedSection::design (type, s.frequencyHz, s.gainDb, s.q, rate));
    double sum = 0.0;
    for (std::size_t i = 0; i < (std::size_t)points; ++i)
    {
        const double ratio = h.at (grid.cosine[i]) * grid.inverseWanted[i];
        r[i] = grid.weight[i] * (ratio - 1.0) / std::sqrt (ratio);
        sum += r[i] * r[i];
    }
    return std::isfinite (sum) ? sum : HUGE_VAL;
}

// The largest power error, infinite where the design is not usable.
double largestError (std::int32_t type, const Vector& x, double rate, const Grid& grid) noexcept
{
    Residuals r{};
    if (!(residualsOf (type, x, rate, grid, r) < HUGE_VAL))
        return HUGE_VAL;
    double worst = 0.0;
    for (const double e : r)
        worst = std::max (worst, std::abs (e));
    return worst;
}

// The largest error in dB of `s` at `rate` against `wanted` at the reference rate, at eight times
// the fitted points' density: what the fit does between its points.
double largestErrorBetween (std::int32_t type, const SectionSettings& s, const PowerResponse& wanted,
                            double referenceRate, double rate, double top) noexcept
{
    constexpr int steps = 8 * (points - 1);
    const PowerResponse h (MatchedSection::design (type, s.frequencyHz, s.gainDb, s.q, rate));
    const double ratio = std::pow (top / lowestHz, 1.0 / steps);
    double worst = 0.0, hz = lowestHz;
    for (int i = 0; i <= steps; ++i, hz *= ratio)
    {
        const double w = 2.0 * std::numbers::pi * hz;
        const double e =
            std::abs (std::log (h.at (std::cos (w / rate)) / wanted.at (std::cos (w / referenceRate))));
        worst = std::max (worst, std::isfinite (e) ? e : HUGE_VAL);
    }
    return worst;
}

// Solves a x = b for a symmetric positive definite 3 by 3 matrix; false if it is singular.
bool solve (std::array<Vector, 3> a, Vector b, Vector& x) noexcept
{
    for (std::size_t k = 0; k < 3; ++k)
    {
        if (!(a[k][k] > 0.0))
            return false;
        for (std::size_t i = k + 1; i < 3; ++i)
        {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < 3; ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    for (std::size_t k = 3; k-- > 0;)
    {
        double v = b[k];
        for (std::size_t j = k + 1; j < 3; ++j)
            v -= a[k][j] * x[j];
        x[k] = v / a[k][k];
    }
    return std::isfinite (x[0]) && std::isfinite (x[1]) && std::isfinite (x[2]);
}

// Keeps a step inside settings the section is meant for: a corner from 10 Hz to 0.49 of the rate
// (or the start's own corner, where that is higher), a gain within 24 dB either way and a Q from
// 0.1 to 2: a sharper shelf could pass the fitted points with a ripple between them.
Vector clamped (Vector x, const Vector& start, double rate) noexcept
{
    x[0] = std::clamp (x[0], std::log (10.0), std::max (start[0], std::log (0.49 * rate)));
    x[1] = std::clamp (x[1], -24.0, 24.0);
    x[2] = std::clamp (x[2], std::log (0.1), std::log (2.0));
    return x;
}

// A damped Gauss-Newton (Levenberg-Marquardt) descent from `start`, with the Jacobian by forward
// differences: a step that does not lower the cost is retried more damped.
Fit fitFrom (std::int32_t type, const Vector& start, double rate, const Grid& grid) noexcept
{
    constexpr Vector step{1e-6, 1e-5, 1e-6};
    Fit fit{start, 0.0};
    Vector& x = fit.x;
    Residuals r{}, probe{};
    double& cost = fit.cost;
    cost = residualsOf (type, x, rate, grid, r);
    double damping = 1e-3;
    for (int round = 0; round < rounds && cost < HUGE_VAL && cost > 1e-14; ++round)
    {
        std::array<Residuals, 3> jacobian{};
        for (std::size_t j = 0; j < 3; ++j)
        {
            Vector moved = x;
            moved[j] += step[j];
            if (!(residualsOf (type, moved, rate, grid, jacobian[j]) < HUGE_VAL))
                return fit;
            for (std::size_t i = 0; i < (std::size_t)points; ++i)
                jacobian[j][i] = (jacobian[j][i] - r[i]) / step[j];
        }
        std::array<Vector, 3> normal{};
        Vector gradient{};
        for (std::size_t j = 0; j < 3; ++j)
        {
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t i = 0; i < (std::size_t)points; ++i)
                    normal[j][k] += jacobian[j][i] * jacobian[k][i];
            for (std::size_t i = 0; i < (std::size_t)points; ++i)
                gradient[j] -= jacobian[j][i] * r[i];
        }
        bool improved = false;
        for (int attempt = 0; attempt < triesPerRound && !improved; ++attempt)
        {
            auto damped = normal;
            for (std::size_t j = 0; j < 3; ++j)
                damped[j][j] += damping * normal[j][j] + 1e-12;
            Vector delta{};
            if (solve (damped, gradient, delta))
            {
                const Vector next =
                    clamped ({x[0] + delta[0], x[1] + delta[1], x[2] + delta[2]}, start, rate);
                const double nextCost = residualsOf (type, next, rate, grid, probe);
                improved = nextCost < cost;
                if (improved)
                {
                    x = next;
                    r = probe;
                    cost = nextCost;
                }
            }
            damping = improved ? std::max (0.1 * damping, 1e-9) : 10.0 * damping;
        }
        if (!improved)
            break;
    }
    return fit;
}

SectionSettings answer (std::int32_t type, const SectionSettings& boost, double referenceRate,
                        double sampleRate) noexcept
{
    const double top = std::min ({highestHz, 0.5 * sampleRate - 2000.0, 0.5 * referenceRate - 2000.0});
    if (!(top > lowestHz) || !(boost.frequencyHz > 0.0) || !(boost.q > 0.0) || !(boost.gainDb > 0.0))
        return boost;

    const PowerResponse wanted (
        MatchedSection::design (type, boost.frequencyHz, boost.gainDb, boost.q, referenceRate));
    Grid grid;
    {
        const double ratio = std::pow (top / lowestHz, 1.0 / (points - 1));
        double hz = lowestHz;
        for (std::size_t i = 0; i < (std::size_t)points; ++i, hz *= ratio)
        {
            const double w = 2.0 * std::numbers::pi * hz;
            grid.cosine[i] = std::cos (w / sampleRate);
            grid.inverseWanted[i] = 1.0 / wanted.at (std::cos (w / referenceRate));
            grid.weight[i] = 1.0;
        }
    }

    // Three starts: the 48 kHz settings, the same shelf wider, and a wide shelf of five times the
    // gain near the top of the rate's band. A shelf whose corner lies near or past the reference
    // rate's Nyquist is bent there, and is followed best at a higher rate by a wide shelf above
    // the band, which the descent from the 48 kHz settings need not find.
    const std::array<Vector, 3> starts{{
        {std::log (boost.frequencyHz), boost.gainDb, std::log (boost.q)},
        {std::log (boost.frequencyHz), boost.gainDb, std::log (0.5 * boost.q)},
        {std::log (std::min (2.0 * boost.frequencyHz, 0.45 * sampleRate)),
         std::min (5.0 * boost.gainDb, 24.0), std::log (0.35)},
    }};
    // The start whose descent ends with the smallest largest error.
    const Grid even = grid;
    Vector best = starts[0];
    double bestWorst = largestError (type, best, sampleRate, even);
    for (const auto& start : starts)
    {
        if (bestWorst < goodEnough)
            break;
        const auto fit = fitFrom (type, start, sampleRate, grid);
        if (const double worst = largestError (type, fit.x, sampleRate, even); worst < bestWorst)
        {
            best = fit.x;
            bestWorst = worst;
        }
    }
    if (!(bestWorst < HUGE_VAL))
        return boost;
    // Towards the smallest largest error (Lawson): each point's weight grows with its error.
    Vector x = best;
    for (int pass = 0; pass < reweightings && bestWorst >= goodEnough; ++pass)
    {
        Residuals r{};
        residualsOf (type, x, sampleRate, grid, r);
        double sum = 0.0;
        for (std::size_t i = 0; i < (std::size_t)points; ++i)
            sum += grid.weight[i] * std::abs (r[i]);
        if (!(sum > 0.0))
            break;
        for (std::size_t i = 0; i < (std::size_t)points; ++i)
            grid.weight[i] = std::sqrt (grid.weight[i] * std::abs (r[i]) * points / sum);
        x = fitFrom (type, x, sampleRate, grid).x;
        if (const double worst = largestError (type, x, sampleRate, even); worst < bestWorst)
        {
            best = x;
            bestWorst = worst;
        }
    }
    // Never worse than the 48 kHz settings themselves between the fitted points.
    if (best == starts[0])
        return boost;
    const auto found = settingsOf (best);
    return largestErrorBetween (type, found, wanted, referenceRate, sampleRate, top) <
                   largestErrorBetween (type, boost, wanted, referenceRate, sampleRate, top)
               ? found
               : boost;
}
} // namespace
} // namespace shelffit

SectionSettings shelfAnswering (std::int32_t type, const SectionSettings& boost, double referenceRate,
                                double sampleRate) noexcept
{
    return shelffit::answer (type, boost, referenceRate, sampleRate);
}
} // namespace halvek::fx
