// The DK runtime against oracles worked out here in double precision: a linear model's step is its
// state-space recursion and its measured sine response is frequencyResponse; a diode-pair clipper
// (R, C, one port) follows its trapezoidal equations solved by bisection, and its steady state the
// DC equation, within twice the Newton tolerance; states survive a rebuild; huge inputs converge.
#include "fx/dsp/DkRuntime.h"

#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;
constexpr double dkRuntimeRate = 96000.0;
constexpr double period = 1.0 / dkRuntimeRate;

// Source, 600 ohm, a primary coupled to a loaded secondary, a series capacitor into an RC: five
// states, no ports.
Netlist transformerNetwork (double sourceOhms = 600.0)
{
    Netlist n;
    const int in = n.addNode(), p = n.addNode(), s = n.addNode(), c = n.addNode(), out = n.addNode();
    n.inputNode = in;
    n.outputNode = out;
    n.addResistor (in, p, sourceOhms);
    const int l1 = n.addInductor (p, 0, 2.0);
    const int l2 = n.addInductor (s, 0, 2.0);
    n.couple (l1, l2, 0.995);
    n.addResistor (s, 0, 10000.0);
    n.addCapacitor (s, c, 2.2e-6);
    n.addResistor (c, out, 1000.0);
    n.addCapacitor (out, 0, 22e-9);
    n.addInductor (out, 0, 4.0);
    n.addResistor (out, 0, 4700.0);
    return n;
}

TEST (DkRuntimeTest, LinearStepIsTheStateSpaceRecursion)
{
    DkModel model;
    ASSERT_TRUE (buildDkModel (transformerNetwork(), period, model));
    ASSERT_EQ (model.states, 5);
    LinearDkRuntime runtime;
    ASSERT_TRUE (runtime.load (model));

    std::vector<double> x (5, 0.0), next (5);
    double worst = 0.0, largest = 0.0;
    for (int n = 0; n < 20000; ++n)
    {
        const double u = std::sin (0.013 * n) + 0.3 * std::sin (0.41 * n);
        double y = model.e * u;
        for (int k = 0; k < 5; ++k)
            y += model.d[(std::size_t)k] * x[(std::size_t)k];
        for (int r = 0; r < 5; ++r)
        {
            double sum = model.b[(std::size_t)r] * u;
            for (int k = 0; k < 5; ++k)
                sum += model.a[(std::size_t)r][(std::size_t)k] * x[(std::size_t)k];
            next[(std::size_t)r] = sum;
        }
        x = next;
        const float got = runtime.step ((float)u);
        worst = std::max (worst, std::abs (got - y));
        largest = std::max (largest, std::abs (y));
    }
    EXPECT_GT (largest, 0.1);
    EXPECT_LT (worst, 1e-4 * largest); // single precision against double
}

TEST (DkRuntimeTest, FrequencyResponseIsTheGainAndPhaseOfASineThroughStep)
{
    DkModel model;
    ASSERT_TRUE (buildDkModel (transformerNetwork(), period, model));
    for (const double hz : {50.0, 300.0, 1000.0, 5000.0, 15000.0})
    {
        LinearDkRuntime runtime;
        ASSERT_TRUE (runtime.load (model));
        // Settle, then correlate a whole number of periods with the input's sine and cosine.
        const int settle = (int)dkRuntimeRate, periods = (int)std::ceil (hz / 10.0),
                  count = (int)std::lround (periods * dkRuntimeRate / hz);
        std::complex<double> sum;
        for (int n = 0; n < settle + count; ++n)
        {
            const double phase = 2.0 * pi * hz * n / dkRuntimeRate;
            const double y = runtime.step ((float)std::sin (phase));
            if (n >= settle)
                sum += y * std::polar (1.0, -phase);
        }
        const std::complex<double> measured = sum * 2.0 / (double)count * std::complex<double> (0.0, 1.0);
        const auto expected = frequencyResponse (model, hz, period);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (measured) / std::abs (expected)), 0.0, 0.01) << hz;
        EXPECT_NEAR (std::arg (measured / expected) * 180.0 / pi, 0.0, 0.1) << hz;
    }
}

TEST (DkRuntimeTest, RebuildingWithChangedValuesKeepsTheSignalContinuous)
{
    DkModel model;
    ASSERT_TRUE (buildDkModel (transformerNetwork(), period, model));
    LinearDkRuntime runtime;
    ASSERT_TRUE (runtime.load (model));
    double largestStep = 0.0, stepAtChange = 0.0, previous = 0.0;
    for (int n = 0; n < 40000; ++n)
    {
        if (n == 30000)
        {
            ASSERT_TRUE (buildDkModel (transformerNetwork (640.0), period, model));
            ASSERT_TRUE (runtime.load (model));
        }
        const double y = runtime.step ((float)std::sin (2.0 * pi * 700.0 * n / dkRuntimeRate));
        const double jump = std::abs (y - previous);
        if (n > 20000 && n != 30000)
            largestStep = std::max (largestStep, jump);
        if (n == 30000)
            stepAtChange = jump;
        previous = y;
    }
    EXPECT_GT (largestStep, 0.0);
    EXPECT_LT (stepAtChange, 1.1 * largestStep);
}

// The clipper: source - R - node 2, C and a diode pair from node 2 to ground; output node 2.
constexpr double clipR = 2200.0, clipC = 10e-9, siliconIs = 2.52e-9,
                 siliconNVt = 1.752 * 0.025864925786328753;

DkModel clipperModel()
{
    Netlist n;
    const int in = n.addNode(), out = n.addNode();
    n.inputNode = in;
    n.outputNode = out;
    n.addResistor (in, out, clipR);
    n.addCapacitor (out, 0, clipC);
    n.addPort (out, 0, siliconIs, siliconNVt);
    DkModel model;
    EXPECT_TRUE (buildDkModel (n, period, model));
    return model;
}

double pairCurrent (double v)
{
    return 2.0 * siliconIs * std::sinh (v / siliconNVt);
}

// The root of a decreasing function of v in [low, high] by bisection.
template <typename F> double bisect (F&& f, double low, double high)
{
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (low + high);
        (f (mid) > 0.0 ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

TEST (DkRuntimeTest, ClipperFollowsItsTrapezoidalEquationsSolvedByBisection)
{
    constexpr float tolerance = 1e-4f;
    DkRuntime runtime;
    ASSERT_TRUE (runtime.load (clipperModel()));
    runtime.setTolerance (tolerance);
    // Capacitor history h: i_C = g v - h, then h = g v + i_C.
    const double g = 2.0 * clipC / period;
    double history = 0.0, worst = 0.0, largest = 0.0;
    std::vector<double> input;
    for (int n = 0; n < 4800; ++n)
        input.push_back (3.0 * std::sin (2.0 * pi * 1000.0 * n / dkRuntimeRate) + (n > 2400 ? 2.0 : 0.0));
    const auto count = halvek::test::countAllocations (
        [&]
        {
            for (const double u : input)
            {
                const double v =
                    bisect ([&] (double w) { return (u - w) / clipR - pairCurrent (w) - (g * w - history); },
                            -10.0, 10.0);
                history = g * v + (g * v - history);
                const double got = runtime.step ((float)u);
                worst = std::max (worst, std::abs (got - v));
                largest = std::max (largest, std::abs (v));
            }
        });
    EXPECT_EQ (count.total(), 0);
    EXPECT_GT (largest, 0.5); // the diodes conducted
    EXPECT_LT (worst, 2.0 * tolerance);
}

TEST (DkRuntimeTest, ClipperSettlesOnTheDcSolutionAcrossASweep)
{
    constexpr float tolerance = 1e-3f;
    DkRuntime runtime;
    ASSERT_TRUE (runtime.load (clipperModel()));
    runtime.setTolerance (tolerance);
    for (double u = -8.0; u <= 8.0; u += 0.25)
    {
        float y = 0.0f;
        for (int n = 0; n < 400; ++n)
            y = runtime.step ((float)u);
        const double expected =
            bisect ([&] (double w) { return (u - w) / clipR - pairCurrent (w); }, -10.0, 10.0);
        EXPECT_NEAR (y, expected, 2.0 * tolerance) << u;
        // The port current of the sample is the pair's current at the solution.
        EXPECT_NEAR (runtime.portCurrent (0), pairCurrent (expected),
                     2e-3 * std::abs (pairCurrent (expected)) + 1e-9)
            << u;
    }
}

TEST (DkRuntimeTest, HugeInputsConvergeThanksToTheLimitingAndStayFinite)
{
    DkRuntime runtime;
    ASSERT_TRUE (runtime.load (clipperModel()));
    runtime.setTolerance (1e-4f);
    for (const double u : {1000.0, -1000.0, 50000.0, 0.0, -3.0})
    {
        float y = 0.0f;
        for (int n = 0; n < 400; ++n)
            y = runtime.step ((float)u);
        ASSERT_TRUE (std::isfinite (y));
        ASSERT_TRUE (runtime.finite());
        const double expected =
            bisect ([&] (double w) { return (u - w) / clipR - pairCurrent (w); }, -10.0, 10.0);
        EXPECT_NEAR (y, expected, 2e-4 + 1e-6 * std::abs (u)) << u;
    }
}

TEST (DkRuntimeTest, FastExponentialIsCloseOverTheClampedRange)
{
    double worst = 0.0;
    // The polynomial is good to about 1e-5, a voltage error of nVt x 1e-5 at the ports.
    for (double a = -80.0; a <= 80.0; a += 0.0137)
        worst = std::max (worst, std::abs (fastExp ((float)a) / std::exp ((double)(float)a) - 1.0));
    EXPECT_LT (worst, 2e-5);
}

TEST (DkRuntimeTest, FastExponentialOfFourLanesIsTheScalarOneInEachLane)
{
    // The circuit's results stay the same bit for bit only if every lane is; whole multiples of
    // ln 2 (where the floor of a negative argument is exact) included.
    for (double a = -80.0; a <= 80.0; a += 0.0137)
    {
        const float args[4] = {(float)a, (float)-a, (float)(std::round (a) * 0.6931471805599453), -0.0f};
        const FloatLanes lanes = fastExp (FloatLanes{args[0], args[1], args[2], args[3]});
        for (int lane = 0; lane < 4; ++lane)
            ASSERT_EQ (std::bit_cast<std::uint32_t> (lanes[lane]),
                       std::bit_cast<std::uint32_t> (fastExp (args[lane])))
                << args[lane];
    }
}
} // namespace
} // namespace halvek::fx
