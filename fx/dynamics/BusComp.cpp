// The bus compressor's fitted constants and how its parameters choose among them.
#include "fx/dynamics/BusComp.h"

#include "fx/dynamics/ChoiceIndex.h"

#include <cmath>

namespace halvek::fx
{
namespace
{
// Maps the eight stored parameters to one CircuitSettings record by table look-up and a few closed
// formulas. The ratio choice selects threshold offset, ratio and knee together, so index g must
// mean the same choice in each of those tables. Attack and release times become resistances
// against one fixed capacitance. computeSettings writes only to s and keeps nothing between calls.
constexpr double offsetVoicing0[6] = {-18.04, -8.594, -1.388, 0.606, 0.809, 1.529};
constexpr double offsetVoicing1[6] = {-39.52, -30.07, -24.69, -23.61, -23.23, -22.14};
constexpr double ratios[6] = {1.2795676103691704, 1.78, 2.8344579144301343, 3.9429999999999996,
                              4.591912166363813,  7.371};
constexpr double knees[6] = {4.517, 4.517, 6.016843851849045, 7.081, 5.760341134115982, 1.6580000000000004};
constexpr double attackTimes[6] = {1.97e-5, 0.006, 0.00831, 0.011, 0.0778, 0.2481};
constexpr double releaseTimes[4] = {0.0666, 0.0998, 0.2211, 0.4003};
constexpr double capacitance = 1e-6;

// Inverts tau = R * C: 0.006 s with 1e-6 F gives 6000 ohms. A time of zero or less gives 0 instead
// of a negative resistance.
double resistanceFor (double seconds, double farad) noexcept
{
    return seconds > 0.0 ? seconds / farad : 0.0;
}
} // namespace

BusComp::BusComp() : CircuitModule<8> ({13.0f, 3.0f, 3.0f, 4.0f, 0.0f, 1.0f, 0.0f, 0.0f}) {}

void BusComp::computeSettings (const Params& p, CircuitSettings& s) const noexcept
{
    const int g = choiceIndex (p[ratio], 6);
    const bool software = nearestInteger (p[voicing]) == 1;

    // The detector listens to the compressor's own output.
    s.feedback = 1.0;
    s.scHighPassHz = 20.0;
    s.scLowShelfHz = 200.0;
    s.scLowShelfDb = 0.0;
    s.detectorMode = 2;
    s.detectorPower = 2.84;
    s.detectorAttack = 0.001;
    s.detectorRelease = 0.001;

    s.thresholdDb = p[threshold] + (software ? offsetVoicing1[g] : offsetVoicing0[g]);
    s.ratio = ratios[g];
    s.kneeDb = knees[g];
    s.outputReferred = 1;

    const double attackTime = attackTimes[choiceIndex (p[attack], 6)];
    // Kept unclamped because only the test against 4 matters here; negative values are clamped to
    // 0 further down.
    long r = nearestInteger (p[release]);
    double longest = releaseTimes[3];
    // This overrides "Auto" as well, since r becomes 3 whatever was chosen, and the last release
    // slot then lasts 0.51 s instead of 0.4003 s.
    if (software && p[release1600] > 0.5f)
    {
        r = 3;
        longest = 0.51;
    }
    auto& t = s.timing;
    t.capacitance = {capacitance, capacitance, capacitance};
    t.chargeResistance[0] = resistanceFor (attackTime, capacitance);
    t.outputWeight = {1.0, 0.0, 0.0};
    if (r < 4)
    {
        // One node: charges through the attack resistor, always leaks through the release one.
        const int index = (int)std::clamp (r, 0L, 3L);
        t.nodes = 1;
        t.groundResistance[0] = resistanceFor (index == 3 ? longest : releaseTimes[index], capacitance);
    }
    else
    {
        // "Auto": a slow reservoir node that the first fills and drains lengthens the release
        // after long compression.
        t.nodes = 2;
        t.capacitance[1] = 0.6594 * capacitance / 0.04668;
        t.groundResistance[0] = resistanceFor (0.2972, capacitance);
        t.couplingResistance[0][1] = resistanceFor (0.04668, capacitance);
    }

    // The negative exponent gives low ratios the larger boost: about 0.058 at 1.78 and 0.015 at
    // 7.371. A ratio of exactly 1 would make this infinite, so table entries must stay above 1.
    s.attackBoost = 0.0495 * std::pow (std::max (1.0, ratios[g]) - 1.0, -0.635);
    s.envelopeThreshold = 0.4;
    s.envelopeRise = 0.005;
    s.envelopeFall = 0.5;

    s.elementType = 0;
    s.outputGain = std::pow (10.0, p[makeup] / 20.0);
    s.mix = std::clamp ((double)p[mix], 0.0, 1.0);
}
} // namespace halvek::fx
