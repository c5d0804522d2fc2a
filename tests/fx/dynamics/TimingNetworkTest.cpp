// RC timing networks against a direct integration of the circuit equations, written out here from
// the resistor and capacitor values, for every diode state of one to three nodes.
#include "fx/dynamics/TimingNetwork.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace halvek::fx
{
namespace
{
constexpr double timingNetworkRate = 48000.0;

// dV/dt of every node for a fixed diode state, from Kirchhoff's current law at each node.
std::array<double, 3> derivative (const TimingDescription& d, int n, int state,
                                  const std::array<double, 3>& v, double u)
{
    // A resistance of 0 stands for an absent resistor, so it must give zero conductance and not a
    // division by zero.
    const auto g = [] (double r) { return r > 0.0 ? 1.0 / r : 0.0; };
    std::array<double, 3> dv{};
    for (int h = 0; h < n; ++h)
    {
        const std::size_t i = (std::size_t)h;
        // Bit h of the state says whether node h is charging. State 5, binary 101, connects nodes
        // 0 and 2 through their charge resistors and node 1 through its discharge resistor.
        const double source = ((state >> h) & 1) ? g (d.chargeResistance[i]) : g (d.dischargeResistance[i]);
        double current = source * (u - v[i]) - g (d.groundResistance[i]) * v[i];
        // Coupling is stored once per pair, at the smaller index first, so nodes 2 and 0 both read
        // entry [0][2]. A higher neighbour drives current into this node; the neighbour's own pass
        // subtracts the same amount.
        for (int o = 0; o < n; ++o)
            if (o != h)
                current +=
                    g (d.couplingResistance[(std::size_t)std::min (h, o)][(std::size_t)std::max (h, o)]) *
                    (v[(std::size_t)o] - v[i]);
        // The floor keeps a zero capacitance from dividing by zero. Nodes from n upwards keep a
        // derivative of 0 and so hold their voltage.
        dv[i] = current / std::max (d.capacitance[i], 1e-30);
    }
    return dv;
}

// Classic fourth-order Runge-Kutta over dt, with the input and the diode state held fixed. That is
// the same assumption under which one discretised step is exact, so the two can be compared
// closely.
std::array<double, 3> integrate (const TimingDescription& d, int n, int state, std::array<double, 3> v,
                                 double u, double dt, int steps)
{
    const double h = dt / steps;
    for (int s = 0; s < steps; ++s)
    {
        // Gives a + f k, the trial voltages at which the next slope is taken.
        const auto add = [&] (const std::array<double, 3>& a, const std::array<double, 3>& k, double f)
        {
            std::array<double, 3> r{};
            for (std::size_t i = 0; i < 3; ++i)
                r[i] = a[i] + f * k[i];
            return r;
        };
        const auto k1 = derivative (d, n, state, v, u);
        const auto k2 = derivative (d, n, state, add (v, k1, h / 2), u);
        const auto k3 = derivative (d, n, state, add (v, k2, h / 2), u);
        const auto k4 = derivative (d, n, state, add (v, k3, h), u);
        // Weights 1, 2, 2, 1 over 6 combine the slopes. The voltages change only after all four
        // are known, as each slope needs the voltages from the start of the sub-step.
        for (std::size_t i = 0; i < 3; ++i)
            v[i] += h / 6.0 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
    }
    return v;
}

TimingDescription randomNetwork (std::mt19937& random, int nodes)
{
    // Time constants from 0.1 ms to 10 s, log-uniform; every resistor present or absent at random.
    std::uniform_real_distribution<double> logTau (std::log (1e-4), std::log (10.0));
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    // Turns a random time constant into R = tau / C, so 1 ms on 1 uF gives 1000 ohms. When the
    // presence draw fails, it returns 0, meaning no resistor.
    const auto resistor = [&] (double c, double presence)
    { return unit (random) < presence ? std::exp (logTau (random)) / c : 0.0; };
    TimingDescription d;
    d.nodes = nodes;
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Between 0.5 and 1.5 uF, so never zero. It has to be drawn before the node's resistors,
        // which are scaled by it.
        d.capacitance[i] = 1e-6 * (0.5 + unit (random));
        d.chargeResistance[i] = resistor (d.capacitance[i], 0.9);
        d.dischargeResistance[i] = resistor (d.capacitance[i], 0.9);
        d.groundResistance[i] = resistor (d.capacitance[i], 0.5);
        d.outputWeight[i] = unit (random);
        // Only the upper triangle is filled, matching how derivative() reads it. A coupling
        // belongs to two nodes, so a nominal 1 uF scales it.
        for (std::size_t j = i + 1; j < 3; ++j)
            d.couplingResistance[i][j] = resistor (1e-6, 0.7);
    }
    return d;
}

TEST (TimingNetworkTest, EverySwitchStateMatchesAFineIntegrationOverOneSample)
{
    // The fixed seed makes a failing network come back on the next run.
    std::mt19937 random (23);
    std::uniform_real_distribution<double> level (-30.0, 30.0);
    for (int nodes = 1; nodes <= 3; ++nodes)
        for (int trial = 0; trial < 20; ++trial)
        {
            TimingNetwork network;
            network.description = randomNetwork (random, nodes);
            network.sampleTime = 1.0 / timingNetworkRate;
            network.discretise();
            // One bit per node gives 2, 4 or 8 states. All are tried with random voltages,
            // including pairs the diodes would not choose by themselves, because each state's
            // matrices must hold for any voltages.
            for (int state = 0; state < (1 << nodes); ++state)
            {
                const std::array<double, 3> v{level (random), level (random), level (random)};
                const double u = level (random);
                // A thousand sub-steps make each about 21 ns, tiny beside the 0.1 ms lower end of
                // the random time constants, so the integration error stays far below the
                // tolerance.
                const auto expected =
                    integrate (network.description, nodes, state, v, u, 1.0 / timingNetworkRate, 1000);
                for (int i = 0; i < nodes; ++i)
                {
                    // One step is v' = ad v + bd u. Rows of ad are three apart whatever the node
                    // count, hence 3 * i + j even for one or two nodes.
                    double got = network.bd[(std::size_t)state][(std::size_t)i] * u;
                    for (int j = 0; j < nodes; ++j)
                        got += network.ad[(std::size_t)state][(std::size_t) (3 * i + j)] * v[(std::size_t)j];
                    EXPECT_NEAR (got, expected[(std::size_t)i], 1e-9) << nodes << " nodes, state " << state;
                }
            }
        }
}

TEST (TimingNetworkTest, DcGainIsTheSteppedSteadyStateAndDoesNotDependOnTheRate)
{
    std::mt19937 random (5);
    for (int nodes = 1; nodes <= 3; ++nodes)
        for (int trial = 0; trial < 10; ++trial)
        {
            TimingNetwork network;
            network.description = randomNetwork (random, nodes);
            for (std::size_t i = 0; i < 3; ++i)
            {
                // Every node charges through a resistor of at most 10 ms, so the steady state is
                // reached in the stepped run below.
                network.description.chargeResistance[i] = 1e-3 / network.description.capacitance[i];
                // All ground paths go, then node 0 alone gets a 5 ms one. Without it every node
                // would settle at the input and the gain would test little; with one node the
                // voltage settles at 5 / (1 + 5) of the input.
                network.description.groundResistance[i] = 0.0;
            }
            network.description.groundResistance[0] = 5e-3 / network.description.capacitance[0];
            // A sample time of 0 stands for a network not yet given a rate. The gain must already
            // be right then and must not move once the rate is set.
            network.sampleTime = 0.0;
            network.discretise();
            const double unpreparedGain = network.dcGain;
            network.sampleTime = 1.0 / timingNetworkRate;
            network.discretise();
            EXPECT_NEAR (network.dcGain, unpreparedGain, 1e-12);

            // Steady state of the all-charging system, stepped with the diodes' own choice: a
            // passive network never rises above its input, so every node keeps charging.
            double out = 0.0;
            // Four seconds is hundreds of times the millisecond time constants, so nothing of the
            // start is left within 1e-9.
            for (int i = 0; i < 48000 * 4; ++i)
                out = network.step (1.0, 1.0, 1.0);
            EXPECT_NEAR (out, network.dcGain, 1e-9) << nodes << " nodes";
        }
}

TEST (TimingNetworkTest, OneNodeOfOneMillisecondFollowsAStepExactly)
{
    TimingNetwork network;
    // The default capacitance is 1 uF, so 1000 ohms give 1 ms, which is 48 samples.
    network.description.chargeResistance[0] = 1000.0;
    network.sampleTime = 1.0 / timingNetworkRate;
    network.discretise();
    // Index 1 is the charging state of a single node. It keeps exp(-1/48), about 0.9794, of the
    // old voltage and takes the rest from the input; with no ground path the two add up to 1.
    EXPECT_NEAR (network.ad[1][0], std::exp (-1.0 / 48.0), 1e-14);
    EXPECT_NEAR (network.bd[1][0], 1.0 - std::exp (-1.0 / 48.0), 1e-14);
    EXPECT_DOUBLE_EQ (network.dcGain, 1.0);
    // The recursion is checked against the closed form for 10 ms, with a looser tolerance for
    // rounding that builds up over the steps.
    for (int i = 1; i <= 480; ++i)
        ASSERT_NEAR (network.step (1.0, 1.0, 1.0), 1.0 - std::exp (-i / 48.0), 1e-12);
}

TEST (TimingNetworkTest, EqualChargeAndDischargeResistancesGiveOneSystemForAllStates)
{
    std::mt19937 random (9);
    TimingNetwork network;
    network.description = randomNetwork (random, 3);
    // With both resistors equal the diode no longer changes the circuit. The comparison below is
    // exact, so equal systems must go through identical arithmetic.
    network.description.dischargeResistance = network.description.chargeResistance;
    network.sampleTime = 1.0 / timingNetworkRate;
    network.discretise();
    for (int s = 1; s < 8; ++s)
    {
        EXPECT_EQ (network.ad[(std::size_t)s], network.ad[0]);
        EXPECT_EQ (network.bd[(std::size_t)s], network.bd[0]);
    }
}

TEST (TimingNetworkTest, OpenNodeKeepsItsVoltageAndAGroundResistorHalvesTheSteadyState)
{
    // Without any resistor the node has no path for current, so it must hold its voltage to the
    // last bit: factor 1 on itself and 0 on the input.
    TimingNetwork open;
    open.sampleTime = 1.0 / timingNetworkRate;
    open.discretise();
    EXPECT_EQ (open.ad[0][0], 1.0);
    EXPECT_EQ (open.bd[0][0], 0.0);
    EXPECT_EQ (open.ad[1][0], 1.0);
    open.state[0] = 3.5;
    // The input swings between about -10 and 10, on both sides of the stored 3.5, so the charging
    // and the discharging state are both stepped.
    for (int i = 0; i < 100; ++i)
        open.step (10.0 * std::sin (i), 1.0, 1.0);
    EXPECT_EQ (open.state[0], 3.5);

    TimingNetwork divider;
    divider.description.chargeResistance[0] = 2000.0;
    divider.description.groundResistance[0] = 2000.0;
    divider.discretise();
    // Two equal resistors divide the input: 2000 / (2000 + 2000) = 0.5. No sample time is set, as
    // the gain does not depend on it.
    EXPECT_NEAR (divider.dcGain, 0.5, 1e-15);
}

// The per-node arrays hold three entries, so the count that loops rely on has to stay within 1 to
// 3 whatever the description says.
TEST (TimingNetworkTest, NodeCountsOutsideOneToThreeAreClamped)
{
    TimingNetwork none;
    none.description.nodes = 0;
    none.description.chargeResistance[0] = 1000.0;
    none.discretise();
    EXPECT_EQ (none.nodeCount, 1);
    TimingNetwork many;
    many.description.nodes = 5;
    many.discretise();
    EXPECT_EQ (many.nodeCount, 3);
}

TEST (TimingNetworkTest, ScalesOfASingleNodeChangeItsTimeConstantsInClosedForm)
{
    TimingNetwork network;
    network.description.chargeResistance[0] = 1000.0;    // 1 ms
    network.description.dischargeResistance[0] = 5000.0; // 5 ms
    network.sampleTime = 1.0 / timingNetworkRate;
    network.discretise();
    // Attack scale 2 halves the charge time constant.
    EXPECT_NEAR (network.step (1.0, 1.0, 2.0), 1.0 - std::exp (-2.0 / 48.0), 1e-14);
    // Release scale 3 triples the discharge time constant.
    network.state[0] = 1.0;
    // The arguments are input, release scale and attack scale. An input of 0 under a stored
    // voltage of 1 selects discharge, where 5 ms x 3 = 15 ms is 720 samples.
    EXPECT_NEAR (network.step (0.0, 3.0, 1.0), std::exp (-1.0 / (48.0 * 15.0)), 1e-14);
}

TEST (TimingNetworkTest, AttackScaleMovesNodeZeroFurtherInLargerNetworks)
{
    TimingNetwork plain, boosted;
    // Both networks are built alike, so any difference after one step comes from the scales.
    for (auto* n : {&plain, &boosted})
    {
        n->description.nodes = 2;
        n->description.chargeResistance = {1000.0, 1000.0, 0.0};
        n->description.couplingResistance[0][1] = 4000.0;
        n->sampleTime = 1.0 / timingNetworkRate;
        n->discretise();
    }
    plain.step (1.0, 1.0, 1.0);
    boosted.step (1.0, 5.0, 3.0); // release scale has no effect here
    // With several nodes the attack scale acts as an extra move of node 0 towards the input after
    // the normal step. Scale 3 leaves 3 - 1 = 2 further samples of its 1 ms charge, so the
    // remaining distance shrinks by exp(-2/48). Node 1 must not change.
    EXPECT_NEAR (boosted.state[0], 1.0 + (plain.state[0] - 1.0) * std::exp (-2.0 / 48.0), 1e-14);
    EXPECT_EQ (boosted.state[1], plain.state[1]);
}
} // namespace
} // namespace halvek::fx
