// The circuits of the magneto insert: the decoded settings, the diode models and overall networks,
// and the netlists of the full circuit (transformer, three tuned band branches and an overall
// branch, each loading the core through an anti-parallel diode pair) and of the linear reference
// (the transformer alone). The topology never changes with the settings: switched-off parts take
// extreme values, so circuit states carry over every rebuild. Audio thread; allocates nothing.
#pragma once

#include "fx/dsp/Netlist.h"

#include <array>
#include <cstdint>

namespace halvek::fx
{
struct MagnetoSettings
{
    enum BandMode : std::int32_t
    {
        clip,
        eq,
        off
    };
    enum OverallMode : std::int32_t
    {
        overallOff,
        flat,
        tilt,
        top
    };

    double drive = 0.0;                                // dB
    double source = 600.0;                             // ohm
    std::array<double, 3> freq{150.0, 1000.0, 6000.0}; // Hz, low mid high
    std::array<double, 3> amount{};                    // dB
    std::array<double, 3> q{1.5, 1.5, 1.5};
    double overallAmount = 0.0; // dB
    double output = 0.0;        // dB
    std::int32_t character = 2, lowCut = 0, overallMode = overallOff, quality = 1;
    std::array<std::int32_t, 3> mode{};
    bool autoMatch = true, delta = false;

    // True when a setting that forces a full rebuild (character, low cut, a mode) differs.
    bool discreteDiffers (const MagnetoSettings& other) const noexcept;
    // True when source, overall amount, or a band's frequency, amount or Q moved by more than
    // |old| x 1e-4 + 1e-6 from `old`; drive and output need no rebuild.
    bool circuitDiffers (const MagnetoSettings& old) const noexcept;
    // Settings b of the way from `from` to `to`: linear in dB for the levels, geometric for source,
    // frequencies and Qs; discrete settings and switches are the target's.
    static MagnetoSettings interpolate (const MagnetoSettings& from, const MagnetoSettings& to,
                                        double b) noexcept;
};

namespace magneto
{
constexpr double thermalVoltage = 0.025864925786328753; // k T / q at 300.15 K

struct Diode
{
    double is, n, rs; // A, emission coefficient, ohm
};
// "Schottky", "Germanium", "Silicon", "Silicon x2", "LED".
constexpr std::array<Diode, 5> diodes{{
    {5e-8, 1.05, 5.0},
    {1e-7, 1.6, 20.0},
    {2.52e-9, 1.752, 0.568},
    {2.52e-9, 3.504, 1.136},
    {1e-17, 2.0, 5.0},
}};

// The model's forward voltage at 1 mA relative to the "Silicon" model's: every winding's turns are
// multiplied by it, so every character clips at a comparable level.
double diodeScale (std::int32_t character) noexcept;

// The activity weights of the four ports (low, mid, high, overall): the turns of their windings.
std::array<double, 4> activityWeights (const MagnetoSettings& s) noexcept;

// A band in "EQ" mode, its elements referred to the primary (the netlist scales them by the
// winding's turns): the bell of the band's gain (its amount in dB) and Q at its frequency. A cut
// is a series R L C; a boost is a resistor in series with a parallel L C tank, whose broadband
// loss `makeup` restores after the circuit.
struct EqBranch
{
    bool boost = false;
    double resistance = 0.0, inductance = 0.0, capacitance = 0.0; // ohm, H, F
    double seriesInductance = 0.0; // H: the inductor placed, the winding's leakage taken off a cut's
    double makeup = 1.0;
};
EqBranch eqBranch (const MagnetoSettings& s, std::size_t band) noexcept;
// The product of the makeup gains of the bands in "EQ" mode.
double eqMakeup (const MagnetoSettings& s) noexcept;
// The resistance that drives the primary: the source, the primary's and the secondary's loads.
double sourceSideResistance (const MagnetoSettings& s) noexcept;

// Fills `net` with the reference circuit (5 states, no ports) or the full circuit (20 states, ports
// low, mid, high, overall; a band in "EQ" mode cuts its diodes off). Source at node 1, output at node 4.
void fillReference (Netlist& net, const MagnetoSettings& s) noexcept;
void fillFull (Netlist& net, const MagnetoSettings& s) noexcept;
} // namespace magneto
} // namespace halvek::fx
