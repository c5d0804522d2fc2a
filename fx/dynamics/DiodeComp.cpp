// The diode compressor's two stages, their recovery tables, and the chain around them.
#include "fx/dynamics/DiodeComp.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Runs two LinkedComp stages in series and colours their output by an amount that follows the sum
// of their readings. setParam stores a value and bumps each stage's revision; computeSettings then
// reads the owner's live cells. process derives limiterOn and makeupGain, runs the compressor,
// then the limiter or the clearing of its reading, and colours last because the shape needs both
// readings of the current block.
struct Recovery
{
    // Seconds. Rows 0 to 3 repeat one time with a share of 1; rows 4 and 5 pair a short release
    // with a long one, such as 0.04 and 2 s.
    double releaseFast, releaseSlow, fastShare;
};
constexpr Recovery compRecoveries[6] = {{0.1, 0.1, 1.0}, {0.4, 0.4, 1.0},  {0.8, 0.8, 1.0},
                                        {1.5, 1.5, 1.0}, {0.04, 2.0, 0.6}, {0.15, 5.0, 0.6}};
constexpr Recovery limitRecoveries[6] = {{0.05, 0.05, 1.0}, {0.1, 0.1, 1.0},  {0.2, 0.2, 1.0},
                                         {0.8, 0.8, 1.0},   {0.04, 2.0, 0.6}, {0.15, 5.0, 0.6}};
constexpr double ratios[5] = {1.5, 2.0, 3.0, 4.0, 6.0};
constexpr float defaults[DiodeComp::paramCount] = {-6.0f, 2.0f, 1.0f, 16.0f, 1.0f, 0.0f, 1.0f};
} // namespace

// Runs before the owner has stored its defaults, so it only binds the reference and reads no
// parameter.
DiodeComp::Stage::Stage (const DiodeComp& o, bool isLimiter) noexcept
    : LinkedComp<1> ({0.0f}), owner (o), limiter (isLimiter)
{
}

void DiodeComp::Stage::computeSettings (const Params&, LinkedSettings& s) const noexcept
{
    s.detectorPower = 1.0;
    s.detectorTime = 0.0005;
    const Recovery* row;
    if (!limiter)
    {
        s.thresholdDb = std::clamp ((double)owner.param (compThreshold), -20.0, 10.0) - 18.0;
        // Choice 3 is ratio 4, so the slope is 0.75.
        s.slope = 1.0 - 1.0 / ratios[choiceIndex (owner.param (ratio), 5)];
        s.kneeDb = 6.0;
        s.attack = 0.003;
        row = &compRecoveries[choiceIndex (owner.param (compRecovery), 6)];
        s.mix = std::clamp (owner.param (mix), 0.0f, 1.0f);
    }
    else
    {
        // Stops at 15 although the knob reaches 16: 15.5 still limits, as 15, at -3 dB.
        s.thresholdDb = std::clamp ((double)owner.param (limitThreshold), 4.0, 15.0) - 18.0;
        s.slope = 0.98;
        s.kneeDb = 1.0;
        s.attack = 0.002;
        row = &limitRecoveries[choiceIndex (owner.param (limitRecovery), 6)];
        // Fully wet, since a dry share would carry peaks around the limiter.
        s.mix = 1.0f;
    }
    s.releaseFast = row->releaseFast;
    s.releaseSlow = row->releaseSlow;
    s.fastShare = row->fastShare;
}

DiodeComp::DiodeComp() : compStage (*this, false), limitStage (*this, true)
{
    for (int i = 0; i < paramCount; ++i)
        params.store (i, defaults[i]);
    // Makes the first unfrozen block derive limiterOn and makeupGain from these defaults.
    params.markDirty();
}

bool DiodeComp::limiterSwitchedOn (float limitThresholdDb) noexcept
{
    return std::abs (limitThresholdDb - 16.0f) > 0.016f;
}

ColourStage::Shape DiodeComp::colourFor (float meterDb, float makeup) noexcept
{
    // A reading of -6 dB gives a = 0.5, so e = 0.021 and k = 0.014; growth ends at -18 dB. Make-up
    // is the drive, so it acts before the clamp at 1.6.
    const float a = std::clamp (-meterDb / 12.0f, 0.0f, 1.5f);
    return {0.03f * a + 0.006f, 0.02f * a + 0.004f, makeup, 1.6f};
}

void DiodeComp::setParam (int index, float value) noexcept
{
    // Stored before the revisions change, so a stage that refreshes finds the new value in place.
    params.set (index, value);
    // Every call, known index or not, makes both stages recompute their settings.
    compStage.setParam (0, (float)++compStage.revision);
    limitStage.setParam (0, (float)++limitStage.revision);
}

float DiodeComp::meterValue (int index) const noexcept
{
    return compStage.meterValue (index) + limitStage.meterValue (index);
}

float DiodeComp::gainReductionDb (float levelDb) const noexcept
{
    const float gc = compStage.gainReductionDb (levelDb);
    if (!limiterSwitchedOn (param (limitThreshold)))
        return gc;
    // The limiter is asked at the reduced level: -10 dB in with gc = -6 means -16 dB.
    return gc + limitStage.gainReductionDb (levelDb + gc);
}

void DiodeComp::prepare (double rate, int maximumBlock, int channels)
{
    for (Stage* stage : {&compStage, &limitStage})
    {
        stage->jumpNext = true;
        stage->prepare (rate, maximumBlock, channels);
    }
    colouring.prepare (rate);
}

void DiodeComp::reset() noexcept
{
    for (Stage* stage : {&compStage, &limitStage})
    {
        stage->jumpNext = true;
        stage->reset();
    }
    colouring.clear();
}

void DiodeComp::processBypassed() noexcept
{
    compStage.processBypassed();
    limitStage.processBypassed();
}

void DiodeComp::runStage (Stage& stage, float* const* channels, int numChannels, int numFrames) noexcept
{
    // As the host runs a module: our block context, a jump while the stage's flag is set.
    stage.control = control;
    // Changes only the stage's copy; the owner's control keeps the host's mode.
    if (stage.jumpNext)
        stage.control.rampMode = 1;
    stage.process (channels, numChannels, numFrames);
    // A frozen block keeps the flag, so the jump waits for the first unfrozen one.
    if (!stage.control.freeze)
        stage.jumpNext = false;
}

void DiodeComp::process (float* const* channels, int numChannels, int numFrames) noexcept
{
    if (numChannels <= 0)
        return;
    const int used = std::min (numChannels, 2);
    // Comes before the stages because a NaN reaching the colouring would stay in its feedback
    // state.
    if (numFrames > 0)
        zeroUnsafeSamples (channels, used, numFrames);
    // While frozen, takeDirty is not called, so a pending change survives until the freeze ends.
    if (!control.freeze && (params.takeDirty() || control.rampMode != 0))
    {
        limiterOn = limiterSwitchedOn (param (limitThreshold));
        makeupGain = (float)std::pow (10.0, std::clamp ((double)param (gain), 0.0, 20.0) / 20.0);
    }
    runStage (compStage, channels, used, numFrames);
    if (limiterOn)
        runStage (limitStage, channels, used, numFrames);
    else
        limitStage.processBypassed(); // a limiter that does not run leaves no old reading
    if (numFrames < 1)
        return;
    const auto shape = colourFor (meterValue (0), makeupGain);
    for (int c = 0; c < used; ++c)
        colouring.process (channels[c], numFrames, c, shape);
}
} // namespace halvek::fx
