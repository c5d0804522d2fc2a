// The insert kind "tube_opto": an optical compressor (the circuit model's photocell topology)
// followed by a tube output stage, a static waveshaper with a DC blocker on the mixed output.
#pragma once

#include "fx/dynamics/CircuitModule.h"

#include <array>
#include <cmath>

namespace halvek::fx
{
class OptoCompCircuit : public CircuitModule<4>
{
public:
    enum Param : int
    {
        gain = 0,    // "gain", 0..100 around 50 (-20..+20 dB)
        peak = 1,    // "peak", "Peak Reduction" 0..100: sets the threshold
        mix = 2,     // "mix", wet share
        emphasis = 3 // "emphasis", "HF Emphasis" 0..100: shapes the side chain
    };

    // The fitted constants, in the order the kind answers them.
    struct Constants
    {
        double highPassHz = 110.95, highPassQ = 0.85288;
        double emphasisResistorScale = 1e6, fixedResistor = 1e6, capacitor = 1e-9;
        double flatShelfHz = 991.57, flatShelfDb = 2.7186;
        double detectorPower = 6.22, detectorAttack = 0.00043742, detectorRelease = 0.00013876;
        double thresholdBase = -15.946, thresholdSlope = -0.79167, ratioMinusOne = 0.50777;
        double cellExponent = 0.62285;
        std::array<double, 3> chargeTimes{0.029659, 0.036738, 0.82478};
        std::array<double, 3> dischargeTimes{0.12098, 7.934, 0.50274};
        double cellWeight1 = 0.10155, cellWeight2 = 0.25654;
        double cellFloor = 0.86237, cellSmoothing = 3.7453e-5, cellPower = 0.0;
        double nonlinearMemory = 0.0, twoStage = 1.0, secondCellWeight = 0.5984, trackFloor = 1.0;
        double cellFloorDb = -62.723;
        double tubeSquare = 0.0068, tubeSaturation = 0.0605;
        double colourLinear = 0.0094, colourSquare = -1.3674, colourQuartic = 2.4373, colourPower = 0.4243;
    };

    OptoCompCircuit();

    virtual const Constants& fittedConstants() const noexcept;

    void prepare (double rate, int maximumBlock, int channels = 2) override;
    void reset() noexcept override;
    void processPiece (float* left, float* right, int frames) noexcept override;

    // The tube stage's curve: s = a x^2 + x / sqrt(2 b x^2 + 1), in 32-bit floats.
    static float shape (float x, float a, float b) noexcept;

protected:
    void computeSettings (const Params& p, CircuitSettings& s) const noexcept override;
    bool stagesAtRest() const noexcept override
    {
        for (int c = 0; c < 2; ++c)
            if (std::abs (previousShaped[(std::size_t)c]) >= 1e-7f || std::abs (previousOutput[(std::size_t)c]) >= 1e-7f)
                return false;
        return true;
    }

private:
    float pole = 0.999f;
    float square = 0.0f, saturation = 0.0f;
    std::array<float, 2> previousShaped{}, previousOutput{};
};
} // namespace halvek::fx
