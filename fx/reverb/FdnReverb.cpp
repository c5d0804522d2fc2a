// The algorithmic reverb: parameters taken once per block, the Long character through the plate
// tank with denormals flushed, the Short character through a blend of the stretch levels that the
// size moves smoothly; both characters run all the time so that a switch crossfades.
#include "fx/reverb/FdnReverb.h"

#include "fx/dsp/SampleGuard.h"
#include "fx/reverb/FlushDenormals.h"
#include "fx/reverb/FrameCeiling.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
// Indexed by the same numbers setParam() takes, so the order here must follow the parameter
// indexes.
const float FdnReverb::defaults[paramCount] = {
    0.0f,      0.5f,      1.0f,    -20.8f,   14.25f,    0.55f,    -9.79144f, -0.93368f, 62.9892f, 0.387347f,
    0.656f,    2.9285f,   0.1496f, 1.3455f,  3000.0f,   16121.9f, 216.128f,  2.7066f,   9641.17f, 0.721266f,
    0.737125f, 0.748262f, 0.45f,   1.06345f, 0.458042f, 0.6f,     32.0f,     1.0f,
};

FdnReverb::FdnReverb()
{
    for (int i = 0; i < paramCount; ++i)
        params[i].store (defaults[i], std::memory_order_relaxed);
}

FdnReverb::~FdnReverb()
{
    // The set in play is owned through a raw pointer. takeSet() only overwrites it, so whoever
    // replaces it has to delete or retire the old one first.
    delete irSet;
}

void FdnReverb::setParam (int index, float value) noexcept
{
    if (index < 0 || index >= paramCount)
        return;
    params[index].store (value, std::memory_order_relaxed);
    // This parameter shapes the impulse responses themselves and cannot be applied inside a block.
    // Its copy is read by prepare() and collectGarbage(), which build the set.
    if (index == shortScaleMin)
        scaleMinForBuild.store (value, std::memory_order_relaxed);
    // Raised after the value is stored, with release order, so a block that sees the flag also
    // sees the value.
    dirty.store (true, std::memory_order_release);
}

float FdnReverb::param (int index) const noexcept
{
    return index >= 0 && index < paramCount ? params[index].load (std::memory_order_relaxed) : 0.0f;
}

void FdnReverb::prepare (double rate, int block, int channels)
{
    sampleRate = rate;
    maxBlock = std::max (1, block);
    tank.prepare (rate);
    for (int c = 0; c < 2; ++c)
    {
        dry[c].assign ((std::size_t)maxBlock, 0.0f);
        preDelayed[c].assign ((std::size_t)maxBlock, 0.0f);
        longOut[c].assign ((std::size_t)maxBlock, 0.0f);
    }
    mixes.assign ((std::size_t)maxBlock, 1.0f);
    mixRamp.rampLength = GainRamp::ownLengthAt (rate);
    mixRamp.linearOwnRamp = true;
    mixKnown = false;
    dcBlocker.prepare (rate);
    // Size and character changes take 50 ms for a full move; the levels' blend is redone every
    // 2.7 ms while it moves (each redo costs a pass over the spectra).
    blendFrames = std::max (1, (int)std::lround (0.00267 * rate));
    // The largest weight change per blend step. At 48 kHz blendFrames is 128 and a full move lasts
    // 2400 samples, so a step is about 0.053 and a full move takes 19 steps. modeStep is the same
    // 50 ms move counted per sample, 1/2400.
    weightStep = std::min (1.0f, (float)blendFrames / (float)(0.05 * rate));
    modeStep = (float)(1.0 / std::max (1.0, 0.05 * rate));
    weightsKnown = weightsApplied = modeKnown = false;
    // Allocated only when fewer than two channels are announced, so a one-channel process() call
    // relies on prepare() having been told so.
    monoRight.assign (channels < 2 ? (std::size_t)maxBlock : 0, 0.0f);
    preDelay.prepare ((std::size_t) (maxBlock + (int)std::ceil (0.06 * rate) + 1));

    // A set still on offer was built before this call, possibly for another rate, and must not
    // replace the one built below.
    handOver.drain();
    handOver.discardPending();
    const float scaleMin = scaleMinForBuild.load (std::memory_order_relaxed);
    auto built = StretchedIrSet::build (rate, scaleMin);
    // Deleting directly requires that no process() call runs meanwhile; during playback
    // processShort() retires the old set instead.
    delete irSet;
    takeSet (built.release());
    scaleMinBuilt = scaleMin;
    activeLevels[0] = activeLevels[1] = -1;
    // Makes the next block read the parameters even if none was touched, because values such as
    // shortDelaySamples depend on the new rate.
    dirty.store (true, std::memory_order_release);
}

void FdnReverb::collectGarbage()
{
    handOver.drain();
    const float wanted = scaleMinForBuild.load (std::memory_order_relaxed);
    // Several changes between two calls cost one build, of the latest value. Before prepare()
    // there is no rate to build for.
    if (sampleRate > 0.0 && wanted != scaleMinBuilt)
    {
        scaleMinBuilt = wanted;
        handOver.offer (StretchedIrSet::build (sampleRate, wanted));
    }
}

void FdnReverb::reset() noexcept
{
    // Only signal history is cleared. The level weights, the character mix and the mix ramp stay
    // where they are.
    tank.clear();
    preDelay.clear();
    if (irSet != nullptr)
        for (auto& convolver : irSet->sides)
            convolver.reset();
    dcBlocker.clear();
    activeLevels[0] = activeLevels[1] = -1;
}

void FdnReverb::takeSet (StretchedIrSet* set) noexcept
{
    irSet = set;
    // Kept for restsAfter(), which needs the longer side to know how long the Short character can
    // ring.
    irResponseSamples =
        set != nullptr ? std::max (set->sides[0].responseLength(), set->sides[1].responseLength()) : 0;
}

bool FdnReverb::restsAfter (std::int64_t quietFrames) const noexcept
{
    if (maxBlock == 0)
        return true; // never prepared: nothing rings
    // Unread parameters, a waiting set and an unfinished crossfade all need process() to carry
    // them through, so resting now would leave them stuck halfway. The flag is only looked at
    // here; takeParameters() clears it.
    if (dirty.load (std::memory_order_acquire) || handOver.waiting() || tank.isCrossfading() || !modeKnown ||
        modeMix != (longMode ? 1.0f : 0.0f))
        return false;
    for (int l = 0; l < StretchedIrSet::levels; ++l)
        if (levelWeights[l] != targetWeights[l])
            return false;
    const std::int64_t shortTail = shortDelaySamples + irResponseSamples;
    // The DC blocker's 5 Hz pole takes 0.44 s to fall by 120 dB.
    const auto blocker = frameCeiling (0.5 * sampleRate);
    // The two characters run side by side, so the longer tail counts; the blocker follows them, so
    // its time is added, 24000 samples at 48 kHz.
    return quietFrames >= std::max (tank.tailSamples(), shortTail) + blocker;
}

void FdnReverb::takeParameters() noexcept
{
    // Cleared before the values are read: a change arriving during the reads raises the flag again
    // and is picked up by the next block.
    const bool changed = dirty.exchange (false, std::memory_order_acq_rel);
    // A context that asks for a jump or a ramp goes on even without changes, so the mix ramp still
    // receives that mode.
    if (!changed && control.rampMode == 0)
        return;
    auto p = [this] (int i) { return params[i].load (std::memory_order_relaxed); };
    longMode = p (mode) > 0.5f;
    sizeValue = std::clamp (p (size), 0.0f, 1.0f);
    mixValue = std::clamp (p (mix), 0.0f, 1.0f);
    // The first mix after prepare is taken at once.
    mixRamp.setTarget (mixKnown ? control.rampMode : std::uint8_t (1), control.rampLength, mixValue);
    mixKnown = true;

    auto& s = tankSettings;
    s.preDelayMs = p (longPredelay);
    s.size = p (longSize);
    // The size knob slides both decays along their spans. The floor keeps a negative span from
    // taking a decay to zero or below.
    s.lowDecay = std::max (p (longDecayLowMin) + p (longDecayLowSpan) * sizeValue, 0.05f);
    s.highDecay = std::max (p (longDecayHighMin) + p (longDecayHighSpan) * sizeValue, 0.05f);
    s.crossoverHz = p (longCrossover);
    s.bandwidthHz = p (longBandwidth);
    s.lowShelfHz = p (longLowShelfHz);
    s.lowShelfDb = p (longLowShelfDb);
    s.dampingHz = p (longDamp);
    s.inputDiffusion1 = p (longInDiff1);
    s.inputDiffusion2 = p (longInDiff2);
    s.decayDiffusion1 = p (longDecayDiff1);
    s.decayDiffusion2 = p (longDecayDiff2);
    s.modRateHz = p (longModRate);
    s.modDepthMs = p (longModDepth);
    s.earlyLevel = p (longEarlyLevel);
    s.earlySpreadMs = p (longEarlyMs);
    s.width = p (longWidth);

    longGainLinear = (float)std::pow (10.0, (p (longGain) + p (longGainSpan) * sizeValue) / 20.0);
    shortGainLinear = (float)std::pow (10.0, p (shortGain) / 20.0);
    // The 60 ms limit matches the delay line allocated in prepare(); 20 ms at 48 kHz gives 960
    // samples.
    shortDelaySamples = (int)std::lround (std::clamp (p (shortDelay), 0.0f, 60.0f) * 0.001 * sampleRate);
}

void FdnReverb::process (float* const* channels, int numChannels, int numFrames) noexcept
{
    if (maxBlock == 0 || numChannels < 1 || numFrames <= 0)
        return;
    // A NaN or an infinity let into the tank or the DC blocker would stay there for good.
    zeroUnsafeSamples (channels, std::min (numChannels, 2), numFrames);
    // While frozen the dirty flag stays raised, so pending changes wait for the first unfrozen
    // block.
    if (!control.freeze)
        takeParameters();
    if (control.rampMode == 1)
    {
        tank.requestJump();
        // Forgetting the current positions makes the next chunk land on the target weights and
        // character at once instead of taking 50 ms.
        weightsKnown = modeKnown = false;
    }

    float* left = channels[0];
    // The work buffers hold maxBlock samples, so longer calls are split: 1000 frames with a
    // maxBlock of 512 run as 512 and 488.
    for (int offset = 0; offset < numFrames; offset += maxBlock)
    {
        const int k = std::min (maxBlock, numFrames - offset);
        float* right;
        if (numChannels >= 2)
            right = channels[1] + offset;
        else
        {
            // A mono input feeds both sides; the right result stays in the scratch buffer and is
            // dropped.
            std::copy (left + offset, left + offset + k, monoRight.begin());
            right = monoRight.data();
        }
        processChunk (left + offset, right, k);
    }
}

void FdnReverb::processChunk (float* left, float* right, int k) noexcept
{
    std::copy (left, left + k, dry[0].begin());
    std::copy (right, right + k, dry[1].begin());

    const float modeTarget = longMode ? 1.0f : 0.0f;
    if (!modeKnown)
    {
        modeMix = modeTarget;
        modeKnown = true;
    }
    float* longL = longOut[0].data();
    float* longR = longOut[1].data();
    std::copy (left, left + k, longL);
    std::copy (right, right + k, longR);
    {
        const FlushDenormals flush;
        tank.update (tankSettings);
        tank.process (longL, longR, k);
    }
    processShort (left, right, k);

    // Short in left/right, Long in longOut: the character's crossfade.
    for (int i = 0; i < k; ++i)
    {
        // The clamp makes the fade end exactly on 0 or 1, which the equality tests here and in
        // restsAfter() depend on.
        if (modeMix != modeTarget)
            modeMix = modeTarget > modeMix ? std::min (modeTarget, modeMix + modeStep)
                                           : std::max (modeTarget, modeMix - modeStep);
        // Only the Long gain is applied here; processShort() has already applied the Short one.
        const float longWeight = modeMix * longGainLinear;
        const float shortWeight = 1.0f - modeMix;
        left[i] = left[i] * shortWeight + longL[i] * longWeight;
        right[i] = right[i] * shortWeight + longR[i] * longWeight;
    }
    // Runs on the wet signal before the mix, so the dry part is not filtered.
    dcBlocker.run (left, k, 0);
    dcBlocker.run (right, k, 1);

    mixRamp.render (mixes.data(), k);
    // Skipped when the target and both ends of the ramp are fully wet. The ramp is rendered before
    // this test, so it advances either way.
    if (mixValue < 1.0f || mixes[(std::size_t)k - 1] < 1.0f || mixes[0] < 1.0f)
        for (int i = 0; i < k; ++i)
        {
            // With dry 0.4, wet 0.8 and a mix of 0.25 the result is 0.4 + 0.4 × 0.25 = 0.5.
            const float m = mixes[(std::size_t)i];
            left[i] = (left[i] - dry[0][(std::size_t)i]) * m + dry[0][(std::size_t)i];
            right[i] = (right[i] - dry[1][(std::size_t)i]) * m + dry[1][(std::size_t)i];
        }
}

// Moves the played level weights one step towards the target (or all the way when they are not
// known yet) and hands them to the convolvers when they changed; true while they still move.
bool FdnReverb::stepLevelWeights() noexcept
{
    float distance = 0.0f;
    for (int l = 0; l < StretchedIrSet::levels; ++l)
        distance = std::max (distance, std::fabs (targetWeights[l] - levelWeights[l]));
    if (distance > 0.0f)
    {
        // The fraction of the remaining way to go, chosen so that the level furthest off moves by
        // weightStep. All levels use the same fraction, so weights that sum to 1 keep doing so on
        // the way to targets that sum to 1.
        const float move = !weightsKnown || distance <= weightStep ? 1.0f : weightStep / distance;
        for (int l = 0; l < StretchedIrSet::levels; ++l)
            levelWeights[l] = move == 1.0f ? targetWeights[l]
                                           : levelWeights[l] + (targetWeights[l] - levelWeights[l]) * move;
        weightsApplied = false;
    }
    weightsKnown = true;
    // Also reached without any movement after processShort() has taken a new set, whose convolvers
    // have not been given the weights yet. The caller must have checked that irSet is not null.
    if (!weightsApplied)
    {
        for (auto& side : irSet->sides)
            side.setWeights (levelWeights);
        weightsApplied = true;
    }
    // Measured before the step, so the step that lands on the target still answers true; the next
    // call answers false.
    return distance > 0.0f;
}

void FdnReverb::processShort (float* left, float* right, int k) noexcept
{
    if (StretchedIrSet* arrived = handOver.take (1))
    {
        // Retired rather than deleted, since freeing memory does not belong on the audio thread.
        handOver.retire (irSet);
        takeSet (arrived);
        weightsApplied = false;
    }

    // Runs before the check for a missing set, so the delay line keeps following the input.
    preDelay.process (left, right, preDelayed[0].data(), preDelayed[1].data(), k, shortDelaySamples);

    // The size picks two neighbouring levels. 0.3 gives 2.4, so level 2 weighs 0.6 and level 3
    // weighs 0.4. At 0 only level 0 plays and b is -1. At 1 the cap holds a at 7, f becomes 1 and
    // level 8 gets the whole weight.
    const int a = std::min ((int)std::floor (sizeValue * 8.0f), 7);
    const float f = sizeValue * 8.0f - (float)a;
    const int b = f > 0.0f ? a + 1 : -1;
    activeLevels[0] = a;
    activeLevels[1] = b;
    if (irSet == nullptr)
    {
        std::fill (left, left + k, 0.0f);
        std::fill (right, right + k, 0.0f);
        return;
    }
    std::fill (std::begin (targetWeights), std::end (targetWeights), 0.0f);
    targetWeights[a] = 1.0f - f;
    if (b >= 0)
        targetWeights[b] = f;

    for (int done = 0; done < k;)
    {
        const bool moving = stepLevelWeights();
        // While the weights move, the chunk is cut into blend steps, so 512 frames at 48 kHz
        // become four of 128. Once they are settled, the remainder runs in one call.
        const int n = moving ? std::min (blendFrames, k - done) : k - done;
        float* outL = left + done;
        float* outR = right + done;
        irSet->sides[0].process (preDelayed[0].data() + done, &outL, n);
        irSet->sides[1].process (preDelayed[1].data() + done, &outR, n);
        done += n;
    }
    for (int i = 0; i < k; ++i)
    {
        left[i] *= shortGainLinear;
        right[i] *= shortGainLinear;
    }
}
} // namespace halvek::fx
