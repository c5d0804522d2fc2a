// The FET output stage's parameter handling around its transformer.
#include "fx/tone/FetOutput.h"

#include "fx/dsp/SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
// The values fill the block by position, so their order must match what TransformerStage::setUp()
// reads.
TransformerStage::Block FetOutput::modelConstants() const noexcept
{
    return {-0.19081,   170.95,      5.3827,     2.1477,     6.334,       92000.0,   -0.011095,
            -8.569e-05, -7.2964e-05, 0.003467,   -0.0053275, -0.00020789, -0.015638, -0.010283,
            -0.01238,   -0.0028192,  -0.0039474, 0.86103,    0.084294,    0.2};
}

// Turns the drive from dB into a linear factor: -12 dB gives 0.25, 0 dB gives 1 and 18 dB gives
// 7.9.
double FetOutput::driveGain() const noexcept
{
    // Held to the control's range.
    const double db = std::clamp ((double)params[drive], -12.0, 18.0);
    return std::pow (10.0, db / 20.0);
}

void FetOutput::setParam (std::int32_t index, float value)
{
    params.set (index, value);
}

void FetOutput::prepare (double sampleRate, std::int32_t)
{
    // Passes zero for mode and length, as no block's ramp request applies here; process() passes
    // the real ones.
    stage.colour().setTarget (0, 0, driveGain());
    stage.setUp (modelConstants(), sampleRate);
    rate = sampleRate;
    // Makes the next block hand the drive over again.
    params.markChanged();
}

void FetOutput::reset() noexcept
{
    stage.clear();
}

void FetOutput::process (float* left, float* right, std::int32_t frames) noexcept
{
    float* channels[2] = {left, right};
    // Cleans the input before the stage processes it in place.
    zeroUnsafeSamples (channels, 2, frames);
    if (params.takeChanges (*this))
        stage.colour().setTarget (rampMode, rampLength, driveGain());
    stage.process (left, right, frames);
}
} // namespace halvek::fx
