// A step of a gain-type parameter, as a knob's drag or the host's automation makes it, is heard as
// a smooth move and not as a click: the spectrum of a steady tone through the step holds no more
// energy between its harmonics than the oracle, the same kind whose parameter a host moves sample
// by sample along the ramp it asked for (20 ms, evenly in dB for a level, when it asked for none).
#include "core/dsp/RealFft.h"
#include "fx/catalogue/InsertCatalogue.h"
#include "fx/module/RunModule.h"
#include "tests/fx/support/BlockRunner.h"
#include "tests/fx/support/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>

namespace halvek::fx
{
namespace
{
constexpr double stepRate = 48000.0;
constexpr int stepBlock = 1024;   // a common host block: a module that steps once a block steps by much
constexpr int analysed = 8192;    // the analysed stretch, around the step
constexpr int toneBin = 27;       // the tone's bin (158 Hz): whole periods in the window, not the block rate
constexpr int stepAt = 24 * 1024; // on a stepBlock boundary, well after every kind settled
constexpr int windowStart = stepAt - 2048;
constexpr int stepFrames = windowStart + analysed;

struct StepCase
{
    const char* kind;
    const char* param;
    float from, to;
    bool decibels; // a level in dB, which the module's own ramp moves evenly in dB
};

void PrintTo (const StepCase& c, std::ostream* out)
{
    *out << c.kind << " " << c.param << " " << c.from << " to " << c.to;
}

int parameterIndex (const InsertKind& kind, const std::string& id)
{
    for (std::size_t i = 0; i < kind.params.size(); ++i)
        if (kind.params[i].id == id)
            return (int)i;
    return -1;
}

// The tone through the kind, the parameter at `from` and moved to `to` at the step in one
// setParam under the block context `context`; or, with a trajectory, moved there sample by sample
// along it (blocks of one sample that jump to each value), as a host automating it smoothly would.
test::Signal renderStep (const StepCase& c, const BlockContext& context,
                         const std::function<float (int)>& trajectory = {}, int trajectoryLength = 0)
{
    const auto& kind = *findInsertKind (c.kind);
    const int index = parameterIndex (kind, c.param);
    auto module = kind.create();
    module->setParam (index, c.from);
    module->prepare (stepRate, stepBlock);
    const auto tone = test::sine (stepFrames, toneBin * stepRate / analysed, stepRate, 0.25);
    test::Signals signals{tone, tone};
    for (int start = 0; start < stepFrames;)
    {
        int n = std::min (stepBlock, stepFrames - start);
        auto blockContext = context;
        if (start == stepAt && !trajectory)
            module->setParam (index, c.to);
        if (trajectory && start >= stepAt && start < stepAt + trajectoryLength)
        {
            module->setParam (index, trajectory (start - stepAt));
            n = 1;
            blockContext = {1, 0, false, {}};
        }
        else if (trajectory && start == stepAt + trajectoryLength)
            module->setParam (index, c.to);
        runModule (*module, blockContext, signals[0].data() + start, signals[1].data() + start, n);
        start += n;
    }
    return signals[0];
}

// Energy between the tone's harmonics: every bin more than `guard` bins from a multiple of the
// tone's bin, under a Hann analysed over the analysed stretch.
double betweenHarmonics (const test::Signal& x)
{
    RealFft fft (analysed);
    for (int i = 0; i < analysed; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / analysed);
        fft.input()[i] = (float)(w * x[(std::size_t) (windowStart + i)]);
    }
    fft.execute();
    constexpr int guard = 12;
    double energy = 0.0;
    for (int k = 1; k < analysed / 2; ++k)
    {
        const int fromHarmonic = std::abs (k - toneBin * ((k + toneBin / 2) / toneBin));
        if (fromHarmonic > guard)
            energy += std::norm (std::complex<double> (fft.output()[k]));
    }
    return energy;
}

class GainStepTest : public ::testing::TestWithParam<StepCase>
{
};

TEST_P (GainStepTest, AStepSoundsNoLouderBetweenTheHarmonicsThanTheRampTheHostAskedFor)
{
    const auto& c = GetParam();
    struct Request
    {
        const char* what;
        BlockContext context;
        int length;
    };
    for (const auto& r : {Request{"no ramp asked for", {}, (int)(0.02 * stepRate)},
                          Request{"a ramp of 10 ms asked for", {2, 480, false, {}}, 480}})
    {
        SCOPED_TRACE (r.what);
        // The host's ramp is linear in the level; the module's own moves a level evenly in dB.
        const bool even = c.decibels && r.context.rampMode == 0;
        const auto along = [&] (int i)
        {
            const double t = (double)(i + 1) / r.length;
            if (!c.decibels)
                return (float)(c.from + (c.to - c.from) * t);
            if (even)
                return (float)(c.from + (c.to - c.from) * t);
            const double a = std::pow (10.0, c.from / 20.0), b = std::pow (10.0, c.to / 20.0);
            return (float)(20.0 * std::log10 (a + (b - a) * t));
        };
        const auto oracle = renderStep (c, r.context, along, r.length);
        auto held = c;
        held.to = c.from;
        const auto before = renderStep (held, r.context);
        auto after = c;
        after.from = after.to = c.to;
        const auto settled = renderStep (after, r.context);
        const auto stepped = renderStep (c, r.context);
        const double heard = betweenHarmonics (stepped), ramped = betweenHarmonics (oracle);
        const double floor = betweenHarmonics (before) + betweenHarmonics (settled);
        EXPECT_LT (10.0 * std::log10 ((heard + 1e-12) / (ramped + floor + 1e-12)), 3.0)
            << c.kind << " " << c.param << " from " << c.from << " to " << c.to;
    }
}

INSTANTIATE_TEST_SUITE_P (Kinds, GainStepTest,
                          ::testing::Values (StepCase{"vca_160", "output", 0.0f, 12.0f, true},
                                             StepCase{"reverb", "mix", 1.0f, 0.0f, false},
                                             StepCase{"line_amp", "output", 0.0f, 12.0f, true},
                                             StepCase{"transient", "output", 0.0f, 12.0f, true},
                                             StepCase{"magneto", "output", 0.0f, 12.0f, true},
                                             StepCase{"tube_drive", "drive", 0.3f, 0.6f, false}),
                          [] (const auto& info)
                          { return std::string (info.param.kind) + "_" + info.param.param; });
} // namespace
} // namespace halvek::fx
