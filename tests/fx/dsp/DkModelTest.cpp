// The DK model of linear circuits against their analytic responses: the trapezoidal rule is the
// bilinear transform, so the model's response at f equals the circuit's H(s) at
// s = j (2/T) tan(pi f T). Also switched-off parts, coupled windings and singular netlists.
#include "fx/dsp/DkModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>

namespace halvek::fx
{
namespace
{
using cd = std::complex<double>;
using std::numbers::pi;
constexpr double rate = 48000.0;
constexpr double period = 1.0 / rate;

cd warped (double hz)
{
    return cd (0.0, 2.0 / period * std::tan (pi * hz * period));
}

struct LinearCase
{
    const char* name;
    std::function<void (Netlist&)> build;
    std::function<cd (cd)> analytic; // H(s) written out from the circuit equations
};

// Source at node 1, output at the last node each case names.
const LinearCase linearCases[] = {
    {"RcLowPass",
     [] (Netlist& n)
     {
         const int in = n.addNode(), out = n.addNode();
         n.inputNode = in;
         n.outputNode = out;
         n.addResistor (in, out, 1000.0);
         n.addCapacitor (out, 0, 1e-6);
     },
     [] (cd s) { return 1.0 / (1.0 + s * 1000.0 * 1e-6); }},
    {"RlHighPass",
     [] (Netlist& n)
     {
         const int in = n.addNode(), out = n.addNode();
         n.inputNode = in;
         n.outputNode = out;
         n.addResistor (in, out, 470.0);
         n.addInductor (out, 0, 0.05);
     },
     [] (cd s) { return s * 0.05 / (470.0 + s * 0.05); }},
    {"SeriesRlcBandPass",
     [] (Netlist& n)
     {
         const int in = n.addNode(), a = n.addNode(), out = n.addNode();
         n.inputNode = in;
         n.outputNode = out;
         n.addInductor (in, a, 0.1);
         n.addCapacitor (a, out, 1e-6);
         n.addResistor (out, 0, 200.0);
     },
     [] (cd s) { return 200.0 / (200.0 + s * 0.1 + 1.0 / (s * 1e-6)); }},
    {"LoadedTransformer",
     [] (Netlist& n)
     {
         const int in = n.addNode(), primary = n.addNode(), secondary = n.addNode();
         n.inputNode = in;
         n.outputNode = secondary;
         n.addResistor (in, primary, 600.0);
         const int l1 = n.addInductor (primary, 0, 10.0);
         const int l2 = n.addInductor (secondary, 0, 2.5);
         n.couple (l1, l2, 0.98);
         n.addResistor (secondary, 0, 10000.0);
     },
     [] (cd s)
     {
         // V1 = s L1 I1 + s M I2, V2 = s M I1 + s L2 I2, I2 = -V2 / RL, V1 = u - Rs I1.
         const double l1 = 10.0, l2 = 2.5, m = 0.98 * std::sqrt (l1 * l2), rs = 600.0, rl = 10000.0;
         return 1.0 / ((rs + s * l1) * (1.0 + s * l2 / rl) / (s * m) - s * m / rl);
     }},
};

class DkLinearCaseTest : public ::testing::TestWithParam<LinearCase>
{
};

TEST_P (DkLinearCaseTest, ResponseIsTheAnalyticOneAtTheWarpedFrequency)
{
    Netlist net;
    GetParam().build (net);
    DkModel model;
    ASSERT_TRUE (buildDkModel (net, period, model));
    EXPECT_EQ (model.ports, 0);
    for (const double hz : {20.0, 100.0, 440.0, 1000.0, 3000.0, 10000.0, 20000.0})
    {
        const cd expected = GetParam().analytic (warped (hz));
        const cd got = frequencyResponse (model, hz, period);
        EXPECT_LT (std::abs (got - expected), 1e-9 * std::max (1.0, std::abs (expected))) << hz;
    }
}

TEST_P (DkLinearCaseTest, StepResponseFollowsTheStateSpaceRecursionOfItsOwnMatrices)
{
    // y = D x + E u, x' = A x + B u written out in double; it must reach the analytic DC gain.
    Netlist net;
    GetParam().build (net);
    DkModel model;
    ASSERT_TRUE (buildDkModel (net, period, model));
    std::vector<double> x ((std::size_t)model.states, 0.0), next = x;
    double y = 0.0;
    for (int n = 0; n < 48000; ++n)
    {
        y = model.e;
        for (int k = 0; k < model.states; ++k)
            y += model.d[(std::size_t)k] * x[(std::size_t)k];
        for (int r = 0; r < model.states; ++r)
        {
            double sum = model.b[(std::size_t)r];
            for (int k = 0; k < model.states; ++k)
                sum += model.a[(std::size_t)r][(std::size_t)k] * x[(std::size_t)k];
            next[(std::size_t)r] = sum;
        }
        x = next;
    }
    EXPECT_NEAR (y, std::abs (GetParam().analytic (cd (0.0, 1e-9))), 1e-6);
}

INSTANTIATE_TEST_SUITE_P (Circuits, DkLinearCaseTest, ::testing::ValuesIn (linearCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DkModelTest, SwitchedOffPartsLeaveTheResponseAlmostUnchanged)
{
    // A 1 F capacitor in series is a short and a 10 kH inductor to ground an open at audio rates.
    Netlist plain, switchedOff;
    linearCases[0].build (plain);
    {
        Netlist& n = switchedOff;
        const int in = n.addNode(), mid = n.addNode(), out = n.addNode();
        n.inputNode = in;
        n.outputNode = out;
        n.addCapacitor (in, mid, 1.0);
        n.addInductor (mid, 0, 10000.0);
        n.addResistor (mid, out, 1000.0);
        n.addCapacitor (out, 0, 1e-6);
    }
    DkModel a, b;
    ASSERT_TRUE (buildDkModel (plain, period, a));
    ASSERT_TRUE (buildDkModel (switchedOff, period, b));
    for (const double hz : {30.0, 100.0, 1000.0, 10000.0})
    {
        const double difference = 20.0 * std::log10 (std::abs (frequencyResponse (b, hz, period)) /
                                                     std::abs (frequencyResponse (a, hz, period)));
        EXPECT_LT (std::abs (difference), 0.01) << hz;
    }
}

TEST (DkModelTest, TightlyCoupledWindingsTransferAtAlmostUnityRatio)
{
    Netlist n;
    const int in = n.addNode(), out = n.addNode();
    n.inputNode = in;
    n.outputNode = out;
    const int l1 = n.addInductor (in, 0, 10.0);
    const int l2 = n.addInductor (out, 0, 10.0);
    n.couple (l1, l2, 0.9999);
    n.addResistor (out, 0, 10000.0);
    DkModel model;
    ASSERT_TRUE (buildDkModel (n, period, model));
    const cd h = frequencyResponse (model, 1000.0, period);
    EXPECT_NEAR (std::abs (h), 1.0, 1e-3);
    EXPECT_LT (std::abs (std::arg (h)), 0.01);
}

TEST (DkModelTest, SingularCircuitsFailTheBuild)
{
    DkModel model;
    {
        // A node tied to nothing: a zero row in the nodal matrix.
        Netlist n;
        linearCases[0].build (n);
        n.addNode();
        EXPECT_FALSE (buildDkModel (n, period, model));
    }
    {
        // Perfect coupling: the inductance matrix has no inverse.
        Netlist n;
        const int in = n.addNode(), out = n.addNode();
        n.inputNode = in;
        n.outputNode = out;
        n.addResistor (in, out, 100.0);
        const int l1 = n.addInductor (out, 0, 1.0);
        const int l2 = n.addInductor (out, 0, 1.0);
        n.couple (l1, l2, 1.0);
        EXPECT_FALSE (buildDkModel (n, period, model));
    }
    {
        // More states than a linear model may have.
        Netlist n;
        const int in = n.addNode();
        n.inputNode = n.outputNode = in;
        for (int i = 0; i < 9; ++i)
        {
            const int node = n.addNode();
            n.addResistor (in, node, 100.0);
            n.addCapacitor (node, 0, 1e-6);
        }
        EXPECT_FALSE (buildDkModel (n, period, model));
    }
}
} // namespace
} // namespace halvek::fx
