// Trapezoidal state-variable stages with Butterworth damping: two per split (its first stage and
// the low band's second), one per phase-matching all-pass.
#include "sampler/dsp/Crossover.h"

#include <algorithm>
#include <cmath>

namespace halvek::sampler
{
namespace
{
// Peels bands off from the bottom: each split takes its low band out of the running signal and
// hands the rest to the next, and what remains at the end is the top band. prepare() builds the
// sections and all-passes; process() and addBandOffsets() advance the same filter state, so
// samples must arrive in order and either can continue where the other stopped.
constexpr float damping = Crossover::damping;

template <typename Stage> void design (Stage& stage, float frequency, float rate)
{
    stage.rate = rate;
    stage.frequency = frequency;
    const float f = Crossover::designFrequency (frequency, rate);
    // The clamp keeps the angle at or below 0.45 pi, short of the tangent's pole. For 1 kHz at 48
    // kHz, g is about 0.0655 and a1 about 0.912.
    stage.g = std::tan (3.14159265f * f / rate);
    stage.a1 = 1.0f / ((stage.g + damping) * stage.g + 1.0f);
    stage.a2 = stage.g * stage.a1;
    stage.a3 = stage.g * stage.a2;
}

struct StageOut
{
    float bp, lp;
};

template <typename Coefficients>
inline StageOut runStage (const Coefficients& c, float& s1, float& s2, float u) noexcept
{
    const float d = u - s2;
    const float bp = c.a1 * s1 + c.a2 * d;
    const float lp = s2 + c.a2 * s1 + c.a3 * d;
    // Both outputs need the old states, so these are updated last.
    s1 = 2.0f * bp - s1;
    s2 = 2.0f * lp - s2;
    return {bp, lp};
}
} // namespace

float Crossover::designFrequency (float frequency, float rate)
{
    return frequency < 10.0f ? 10.0f : std::min (frequency, 0.45f * rate);
}

void Crossover::prepare (const float* frequencies, int count, double rate)
{
    // A negative count gives no splits, and process() then passes its input through as the only
    // band.
    const auto n = (std::size_t)std::max (count, 0);
    splits.assign (n, Section{});
    allpasses.assign (n, {});
    const auto fs = (float)rate;
    for (std::size_t i = 0; i < n; ++i)
    {
        design (splits[i], frequencies[i], fs);
        // Three splits get 2, 1 and 0 all-passes, the shape hasThreeSplits() tests for.
        for (std::size_t j = i + 1; j < n; ++j)
        {
            AllPass section;
            design (section, frequencies[j], fs);
            allpasses[i].push_back (section);
        }
    }
}

void Crossover::process (float x, float* bands) noexcept
{
    float u = x;
    const std::size_t n = splits.size();
    for (std::size_t i = 0; i < n; ++i)
    {
        auto& split = splits[i];
        auto& s = split.state;
        const auto first = runStage (split, s[0], s[1], u);
        float low = runStage (split, s[2], s[3], first.lp).lp;
        const float high = (u - 2.0f * damping * first.bp) - low;
        // Gives the low band the phase shift that the higher bands pick up at the later splits, so
        // that the bands still add up in phase.
        for (auto& allpass : allpasses[i])
            low = low - 2.0f * damping * runStage (allpass, allpass.state[0], allpass.state[1], low).bp;
        bands[i] = low;
        u = high;
    }
    bands[n] = u;
}

bool Crossover::hasThreeSplits() const noexcept
{
    return splits.size() == 3 && allpasses.size() == 3 && allpasses[0].size() == 2 &&
           allpasses[1].size() == 1 && allpasses[2].empty();
}

void Crossover::addBandOffsets (float* x, int n, const std::array<float, 4>& offsets) noexcept
{
    if (!hasThreeSplits())
    {
        // Zeroed so that bands the splitter does not have add nothing to the sum.
        float bands[4] = {};
        for (int i = 0; i < n; ++i)
        {
            process (x[i], bands);
            x[i] +=
                bands[0] * offsets[0] + bands[1] * offsets[1] + bands[2] * offsets[2] + bands[3] * offsets[3];
        }
        return;
    }
    // The same stages as `process`, with every state held in a local for the whole run.
    auto& a = splits[0];
    auto& b = splits[1];
    auto& c = splits[2];
    auto& ab = allpasses[0][0];
    auto& ac = allpasses[0][1];
    auto& bc = allpasses[1][0];
    std::array<float, 4> sa = a.state, sb = b.state, sc = c.state;
    std::array<float, 2> sab = ab.state, sac = ac.state, sbc = bc.state;
    const auto split = [] (const Section& k, std::array<float, 4>& s, float u, float& low) noexcept
    {
        const auto first = runStage (k, s[0], s[1], u);
        low = runStage (k, s[2], s[3], first.lp).lp;
        return (u - 2.0f * damping * first.bp) - low;
    };
    const auto allPass = [] (const AllPass& k, std::array<float, 2>& s, float low) noexcept
    { return low - 2.0f * damping * runStage (k, s[0], s[1], low).bp; };
    for (int i = 0; i < n; ++i)
    {
        float low0, low1, low2;
        float u = split (a, sa, x[i], low0);
        // The same all-pass order as in process(), since each filter's state depends on what it is
        // fed.
        low0 = allPass (ab, sab, low0);
        low0 = allPass (ac, sac, low0);
        u = split (b, sb, u, low1);
        low1 = allPass (bc, sbc, low1);
        u = split (c, sc, u, low2);
        x[i] += low0 * offsets[0] + low1 * offsets[1] + low2 * offsets[2] + u * offsets[3];
    }
    // Written back so that the next run, or process(), goes on without a jump.
    a.state = sa;
    b.state = sb;
    c.state = sc;
    ab.state = sab;
    ac.state = sac;
    bc.state = sbc;
}
} // namespace halvek::sampler
