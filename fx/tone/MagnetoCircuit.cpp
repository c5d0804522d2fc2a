// The magneto's netlists, element by element, and the settings' interpolation.
#include "fx/tone/MagnetoCircuit.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
constexpr double open = 1e9;        // ohm: a part switched off, or a node kept from floating
constexpr double coupling = 0.9999; // between every pair of windings on the core
constexpr double branchScale = 1303.0 / 1.03;
// H: the leakage of each winding against the primary, (1 - coupling) times the primary's 10 H.
constexpr double leakage = (1.0 - coupling) * 10.0;

// Overall networks: r0, R1..R5, C1..C5.
struct OverallRow
{
    double r0;
    std::array<double, 5> r, c;
};
constexpr std::array<OverallRow, 3> overallRows{{
    {1.0, {1e-4, 1e-4, 1e-4, 1e-4, 1e-4}, {10, 10, 10, 10, 10}},
    {0.1585563536256911,
     {6.973083034356638, 1.6064464205060032, 0.7192415075215194, 0.33700010984556517, 0.16207552743079956},
     {0.0013310882160281975, 0.0010158543865556042, 0.0005068935999047273, 0.0002439378308353216,
      0.0001086760312864225}},
    {0.033949654936533555,
     {59.80882813389877, 2.3769859709162584, 0.6068411407746375, 0.169396794506416, 0.047296120963362255},
     {0.00030728798437426716, 0.0009148489963982195, 0.0007760699790652331, 0.0006142988266332734,
      0.00046939172523553747}},
}};

bool moved (double now, double old) noexcept
{
    return std::abs (now - old) > std::abs (old) * 1e-4 + 1e-6;
}

double geometric (double from, double to, double b) noexcept
{
    return std::exp (std::log (from) + (std::log (to) - std::log (from)) * b);
}

const magneto::Diode& diodeOf (std::int32_t character) noexcept
{
    return magneto::diodes[(std::size_t)std::clamp (character, 0, 4)];
}

double bandTurns (const MagnetoSettings& s, std::size_t band, double scale) noexcept
{
    return scale * std::pow (10.0, s.amount[band] / 20.0);
}

double overallTurns (const MagnetoSettings& s, double scale) noexcept
{
    return 1.5 * scale * std::pow (10.0, s.overallAmount / 20.0);
}

// Nodes 1..5 and the transformer; returns the indexes of the primary and secondary windings.
std::array<std::int32_t, 2> fillBase (Netlist& net, const MagnetoSettings& s) noexcept
{
    net.clear();
    const int in = net.addNode(), afterSource = net.addNode(), primary = net.addNode(),
              secondary = net.addNode(), lowCut = net.addNode();
    net.inputNode = in;
    net.outputNode = secondary;
    net.addResistor (in, afterSource, s.source);
    net.addResistor (primary, 0, 600.0);
    net.addResistor (secondary, 0, 10000.0);
    const bool cutting = s.lowCut != 0;
    const double wc = twoPi * (s.lowCut == 2 ? 60.0 : 30.0);
    const double c = cutting ? 1.0 / (600.0 * wc) : 1.0;
    net.addCapacitor (afterSource, lowCut, c);
    net.addCapacitor (lowCut, primary, c);
    net.addInductor (lowCut, 0, cutting ? 600.0 / (2.0 * wc) : 10000.0);
    const int p = net.addInductor (primary, 0, 10.0);
    const int q = net.addInductor (secondary, 0, 10.0);
    net.couple (p, q, coupling);
    return {p, q};
}
} // namespace

bool MagnetoSettings::discreteDiffers (const MagnetoSettings& o) const noexcept
{
    return character != o.character || lowCut != o.lowCut || mode != o.mode || overallMode != o.overallMode;
}

bool MagnetoSettings::circuitDiffers (const MagnetoSettings& old) const noexcept
{
    if (moved (source, old.source) || moved (overallAmount, old.overallAmount))
        return true;
    for (std::size_t b = 0; b < 3; ++b)
        if (moved (freq[b], old.freq[b]) || moved (amount[b], old.amount[b]) || moved (q[b], old.q[b]))
            return true;
    return false;
}

MagnetoSettings MagnetoSettings::interpolate (const MagnetoSettings& from, const MagnetoSettings& to,
                                              double b) noexcept
{
    MagnetoSettings s = to;
    const auto linear = [b] (double x, double y) { return x + (y - x) * b; };
    s.drive = linear (from.drive, to.drive);
    s.output = linear (from.output, to.output);
    s.overallAmount = linear (from.overallAmount, to.overallAmount);
    s.source = geometric (from.source, to.source, b);
    for (std::size_t i = 0; i < 3; ++i)
    {
        s.amount[i] = linear (from.amount[i], to.amount[i]);
        s.freq[i] = geometric (from.freq[i], to.freq[i], b);
        s.q[i] = geometric (from.q[i], to.q[i], b);
    }
    return s;
}

namespace magneto
{
double diodeScale (std::int32_t character) noexcept
{
    const auto& d = diodeOf (character);
    return (std::log (0.001 / d.is + 1.0) * d.n * thermalVoltage + 0.001 * d.rs) / 0.5847396946560935;
}

std::array<double, 4> activityWeights (const MagnetoSettings& s) noexcept
{
    const double scale = diodeScale (s.character);
    return {2.0 * bandTurns (s, 0, scale), 2.0 * bandTurns (s, 1, scale), 2.0 * bandTurns (s, 2, scale),
            overallTurns (s, scale)};
}

double sourceSideResistance (const MagnetoSettings& s) noexcept
{
    // The source, the primary's 600 ohm and the secondary's 10 kohm load (the core is 1:1).
    return 1.0 / (1.0 / s.source + 1.0 / 600.0 + 1.0 / 10000.0);
}

EqBranch eqBranch (const MagnetoSettings& s, std::size_t band) noexcept
{
    // Against the resistance R that drives the primary, a load Z leaves Z / (Z + R) of the
    // voltage. A series R L C cuts to Rc / (Rc + R) at resonance; a resistor in series with a
    // parallel L C leaves everything at resonance and Rb / (Rb + R) elsewhere, which the makeup
    // gain lifts back. Both give (s^2 + g s w / Q + w^2) / (s^2 + s w / Q + w^2), the bell of gain g
    // and Q. Close to 0 dB the resistor opens up; its reactances stop following it within 0.09 dB
    // of 0 so they stay within reason, which bends the bell by less than its own small gain. The
    // core's leakage adds to the branch; a cut's inductor gives up the winding's share of it.
    const double r = sourceSideResistance (s), w = twoPi * s.freq[band], q = s.q[band];
    const double g = std::pow (10.0, s.amount[band] / 20.0);
    EqBranch eq;
    eq.boost = g > 1.0;
    if (eq.boost)
    {
        eq.resistance = r / (g - 1.0);
        const double held = std::max (g, 1.01);
        eq.capacitance = q / (w * (r / (held - 1.0) + r));
        eq.inductance = 1.0 / (w * w * eq.capacitance);
        eq.seriesInductance = eq.inductance;
        eq.makeup = g;
    }
    else
    {
        eq.resistance = g < 1.0 ? r * g / (1.0 - g) : open;
        const double held = std::min (g, 0.99);
        eq.inductance = q * r / ((1.0 - held) * w);
        eq.capacitance = 1.0 / (w * w * eq.inductance);
        eq.seriesInductance = std::max (eq.inductance - leakage, eq.inductance / 2.0);
    }
    return eq;
}

double eqMakeup (const MagnetoSettings& s) noexcept
{
    double makeup = 1.0;
    for (std::size_t b = 0; b < 3; ++b)
        if (s.mode[b] == MagnetoSettings::eq)
            makeup *= eqBranch (s, b).makeup;
    return makeup;
}

void fillReference (Netlist& net, const MagnetoSettings& s) noexcept
{
    fillBase (net, s);
}

void fillFull (Netlist& net, const MagnetoSettings& s) noexcept
{
    const auto base = fillBase (net, s);
    const auto& diode = diodeOf (s.character);
    const double nVt = diode.n * thermalVoltage;
    const double seriesR = std::max (diode.rs, 1e-6);
    const double scale = diodeScale (s.character);
    std::array<std::int32_t, 6> windings{base[0], base[1], 0, 0, 0, 0};

    for (std::size_t b = 0; b < 3; ++b)
    {
        const double t = bandTurns (s, b, scale), t2 = t * t;
        const double w = twoPi * s.freq[b];
        const std::int32_t mode = s.mode[b];
        const int winding = net.addNode();
        windings[2 + b] = net.addInductor (winding, 0, 40.0 * t2);
        net.addResistor (winding, 0, open);
        const int j1 = net.addNode(), j2 = net.addNode(), j3 = net.addNode();
        const int port = net.addNode();
        if (mode == MagnetoSettings::eq)
        {
            const auto eq = magneto::eqBranch (s, b);
            const double n2 = 4.0 * t2; // the winding's turns against the primary's, squared
            net.addInductor (winding, j1, eq.seriesInductance * n2);
            net.addResistor (j1, j2, eq.boost ? open : std::min (eq.resistance * n2, open));
            net.addCapacitor (j2, j3, eq.capacitance / n2);
            net.addResistor (j3, 0, eq.boost ? std::min (eq.resistance * n2, open) : 0.001);
            // The diodes are cut off, so nothing in the band depends on the level.
            net.addResistor (j3, port, open);
            // A boost closes these two, so the capacitor sits across the inductor: a tank that
            // unloads the core at the band frequency and loads it through the resistor elsewhere.
            net.addResistor (winding, j2, eq.boost ? 0.001 : open);
            net.addResistor (j1, j3, eq.boost ? 0.001 : open);
        }
        else
        {
            // Series L and C resonate at the band frequency.
            net.addInductor (winding, j1, s.q[b] * branchScale * t2 / w);
            net.addResistor (j1, j2, mode == MagnetoSettings::off ? open : 100.0 * t2);
            net.addCapacitor (j2, j3, 1.0 / (s.q[b] * branchScale * w * t2));
            net.addResistor (j3, 0, open);
            net.addResistor (j3, port, seriesR);
            net.addResistor (winding, j2, open);
            net.addResistor (j1, j3, open);
        }
        net.addPort (port, 0, diode.is, nVt);
    }

    // Switched off, the overall winding is open and carries no current, so its turns change nothing
    // audible; they stay at the 0 dB amount there. At low amounts the open network would otherwise
    // be an island of tiny resistors and huge capacitors tied to the circuit only by 1e9 ohm, and
    // the nodal matrix too ill-conditioned for a stable model even in double precision.
    const bool overallOn = s.overallMode != MagnetoSettings::overallOff;
    const double a = overallOn ? overallTurns (s, scale) : 1.5 * scale;
    const double h = (600.0 / 1.03) * a * a;
    const auto& row = overallRows[(std::size_t)std::clamp (overallOn ? s.overallMode - 1 : 0, 0, 2)];
    const int o = net.addNode();
    windings[5] = net.addInductor (o, 0, 10.0 * a * a);
    net.addResistor (o, 0, open);
    std::array<int, 6> g{};
    for (auto& node : g)
        node = net.addNode();
    net.addResistor (o, g[0], overallOn ? row.r0 * h : open);
    for (std::size_t k = 0; k < 5; ++k)
    {
        net.addResistor (g[k], g[k + 1], row.r[k] * h);
        net.addCapacitor (g[k], g[k + 1], row.c[k] / h);
    }
    net.addResistor (g[5], 0, open);
    const int port = net.addNode();
    net.addResistor (g[5], port, seriesR);
    net.addPort (port, 0, diode.is, nVt);

    for (std::size_t i = 0; i < windings.size(); ++i)
        for (std::size_t j = i + 1; j < windings.size(); ++j)
            net.couple (windings[i], windings[j], coupling);
}
} // namespace magneto
} // namespace halvek::fx
