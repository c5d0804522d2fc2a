// The tube opto compressor's settings and its tube output stage.
#include "fx/dynamics/OptoCompCircuit.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
constexpr double twoPi = 6.28318530717958647692;
}

// Defaults in Param order: gain 50 is 0 dB, peak 40 puts the threshold at thresholdBase, mix is
// fully wet and emphasis 0 selects the flat shelf.
OptoCompCircuit::OptoCompCircuit() : CircuitModule<4> ({50.0f, 40.0f, 1.0f, 0.0f}) {}

const OptoCompCircuit::Constants& OptoCompCircuit::fittedConstants() const noexcept
{
    static const Constants constants;
    return constants;
}

void OptoCompCircuit::computeSettings (const Params& p, CircuitSettings& s) const noexcept
{
    const auto& k = fittedConstants();
    s.feedback = 1.0;
    s.scHighPassHz = k.highPassHz;
    s.scHighPassQ = k.highPassQ;

    // HF emphasis: a fixed 1 MOhm resistor and a variable one across a 1 nF capacitor.
    const double e = std::clamp ((double)p[emphasis], 0.0, 100.0);
    // Zero emphasis takes its own fitted shelf instead of the network's limit. At 50 the variable
    // resistor is 500 kOhm, in parallel 333 kOhm, so the shelf sits near 477 Hz with about -3.5
    // dB.
    if (e > 0.0)
    {
        // At least 1 Ohm, so that the parallel resistance, a divisor in the corner frequency,
        // stays above zero.
        const double variable = std::max (1.0, k.emphasisResistorScale * e / 100.0);
        const double parallel = k.fixedResistor * variable / (k.fixedResistor + variable);
        s.scLowShelfHz = 1.0 / (twoPi * parallel * k.capacitor);
        s.scLowShelfDb = 20.0 * std::log10 (k.fixedResistor / (k.fixedResistor + variable));
    }
    else
    {
        s.scLowShelfHz = k.flatShelfHz;
        s.scLowShelfDb = k.flatShelfDb;
    }

    s.detectorMode = 2;
    s.detectorPower = k.detectorPower;
    s.detectorAttack = k.detectorAttack;
    s.detectorRelease = k.detectorRelease;

    // More peak reduction lowers the threshold: about +15.7 dB at 0, -15.9 dB at 40 and -63.4 dB
    // at 100.
    s.thresholdDb = k.thresholdSlope * (std::clamp ((double)p[peak], 0.0, 100.0) - 40.0) + k.thresholdBase;
    s.ratio = 1.0 + k.ratioMinusOne;
    s.kneeDb = 0.0;
    s.outputReferred = 1;

    auto& t = s.timing;
    t.nodes = 3;
    t.capacitance = {1e-6, 1e-6, 1e-6};
    for (std::size_t i = 0; i < 3; ++i)
    {
        // Resistance is time over capacitance, so the 1e-6 must match the capacitances set above;
        // 0.029659 s becomes 29659 Ohm.
        t.chargeResistance[i] = k.chargeTimes[i] / 1e-6;
        t.dischargeResistance[i] = k.dischargeTimes[i] / 1e-6;
    }
    // The first node takes what the other two leave, about 0.642, so the weights sum to 1.
    t.outputWeight = {1.0 - k.cellWeight1 - k.cellWeight2, k.cellWeight1, k.cellWeight2};

    s.topology = 2;
    s.cellExponent = k.cellExponent;
    s.cellFloor = k.cellFloor;
    s.cellSmoothing = k.cellSmoothing;
    s.cellPower = k.cellPower;
    s.cellRiccati = k.nonlinearMemory != 0.0;
    s.cellTwoStage = k.twoStage != 0.0;
    s.cellSecondWeight = k.secondCellWeight;
    s.cellTrackFloor = k.trackFloor != 0.0;
    s.cellFloorDb = k.cellFloorDb;

    s.elementType = 2;
    s.colourLinear = k.colourLinear;
    s.colourSquare = k.colourSquare;
    s.colourQuartic = k.colourQuartic;
    s.colourPower = k.colourPower;

    // A negative gain counts as 0: the parameter spans -20 to +20 dB.
    s.outputGain = std::pow (10.0, (std::clamp ((double)p[gain], 0.0, 100.0) - 50.0) * 0.4 / 20.0);
    s.mix = std::clamp ((double)p[mix], 0.0, 1.0);
}

void OptoCompCircuit::prepare (double rate, int maximumBlock, int channels)
{
    CircuitModule<4>::prepare (rate, maximumBlock, channels);
    // First-order approximation of an 8 Hz pole, about 0.99895 at 48 kHz.
    pole = (float)(1.0 - twoPi * 8.0 / rate);
    square = (float)fittedConstants().tubeSquare;
    saturation = (float)fittedConstants().tubeSaturation;
    previousShaped = {};
    previousOutput = {};
}

void OptoCompCircuit::reset() noexcept
{
    CircuitModule<4>::reset();
    // The blocker works on differences, so both memories are cleared together; a leftover shaped
    // value would come out as a step on the next sample.
    previousShaped = {};
    previousOutput = {};
}

float OptoCompCircuit::shape (float x, float a, float b) noexcept
{
    const float x2 = x * x;
    // The square term is even, so it bends both polarities the same way and adds an offset. The
    // other term is odd and levels off at 1 / sqrt(2b), about 2.87 for b = 0.0605.
    return a * x2 + x / std::sqrt (2.0f * b * x2 + 1.0f);
}

void OptoCompCircuit::processPiece (float* left, float* right, int frames) noexcept
{
    CircuitModule<4>::processPiece (left, right, frames);
    // The tube stage acts on the mixed output, dry share included.
    float* channels[2] = {left, right};
    for (std::size_t c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        if (x == nullptr)
            continue;
        // The memories carry over from piece to piece, so splitting a block leaves no seam in the
        // blocker.
        float shapedBefore = previousShaped[c], outputBefore = previousOutput[c];
        for (int i = 0; i < frames; ++i)
        {
            const float s = shape (x[i], square, saturation);
            // A constant shaped value cancels in the difference, and what remains of y shrinks by
            // the pole each sample, which removes the offset of the square term.
            const float y = pole * outputBefore + (s - shapedBefore);
            shapedBefore = s;
            outputBefore = y;
            x[i] = y;
        }
        previousShaped[c] = shapedBefore;
        previousOutput[c] = outputBefore;
    }
}
} // namespace halvek::fx
