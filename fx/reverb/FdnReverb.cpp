// The algorithmic reverb: parameters taken once per block, the Long character through the plate
// tank with denormals flushed, the Short character through two crossfaded stretch levels.
#include "fx/reverb/FdnReverb.h"

#include "fx/reverb/FlushDenormals.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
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
    delete irSet;
}

void FdnReverb::setParam (int index, float value) noexcept
{
    if (index < 0 || index >= paramCount)
        return;
    params[index].store (value, std::memory_order_relaxed);
    if (index == shortScaleMin)
        scaleMinForBuild.store (value, std::memory_order_relaxed);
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
    }
    for (auto& level : levelOut)
        level.assign ((std::size_t)maxBlock, 0.0f);
    monoRight.assign (channels < 2 ? (std::size_t)maxBlock : 0, 0.0f);
    preDelay.prepare ((std::size_t) (maxBlock + (int)std::ceil (0.06 * rate) + 1));

    handOver.drain();
    handOver.discardPending();
    const float scaleMin = scaleMinForBuild.load (std::memory_order_relaxed);
    auto built = StretchedIrSet::build (rate, scaleMin);
    delete irSet;
    irSet = built.release();
    scaleMinBuilt = scaleMin;
    activeLevels[0] = activeLevels[1] = -1;
    dirty.store (true, std::memory_order_release);
}

void FdnReverb::collectGarbage()
{
    handOver.drain();
    const float wanted = scaleMinForBuild.load (std::memory_order_relaxed);
    if (sampleRate > 0.0 && wanted != scaleMinBuilt)
    {
        scaleMinBuilt = wanted;
        handOver.offer (StretchedIrSet::build (sampleRate, wanted));
    }
}

void FdnReverb::reset() noexcept
{
    tank.clear();
    preDelay.clear();
    if (irSet != nullptr)
        for (auto& convolver : irSet->convolvers)
            convolver.reset();
    activeLevels[0] = activeLevels[1] = -1;
}

void FdnReverb::takeParameters() noexcept
{
    const bool changed = dirty.exchange (false, std::memory_order_acq_rel);
    if (!changed && control.rampMode == 0)
        return;
    auto p = [this] (int i) { return params[i].load (std::memory_order_relaxed); };
    longMode = p (mode) > 0.5f;
    sizeValue = std::clamp (p (size), 0.0f, 1.0f);
    mixValue = std::clamp (p (mix), 0.0f, 1.0f);

    auto& s = tankSettings;
    s.preDelayMs = p (longPredelay);
    s.size = p (longSize);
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
    shortDelaySamples = (int)std::lround (std::clamp (p (shortDelay), 0.0f, 60.0f) * 0.001 * sampleRate);
}

void FdnReverb::process (float* const* channels, int numChannels, int numFrames) noexcept
{
    if (maxBlock == 0 || numChannels < 1 || numFrames <= 0)
        return;
    if (!control.freeze)
        takeParameters();
    if (control.rampMode == 1)
        tank.requestJump();

    float* left = channels[0];
    for (int offset = 0; offset < numFrames; offset += maxBlock)
    {
        const int k = std::min (maxBlock, numFrames - offset);
        float* right;
        if (numChannels >= 2)
            right = channels[1] + offset;
        else
        {
            std::copy (left + offset, left + offset + k, monoRight.begin());
            right = monoRight.data();
        }
        processChunk (left + offset, right, k);
    }
}

void FdnReverb::processChunk (float* left, float* right, int k) noexcept
{
    const bool keepDry = mixValue < 1.0f;
    if (keepDry)
    {
        std::copy (left, left + k, dry[0].begin());
        std::copy (right, right + k, dry[1].begin());
    }
    if (longMode)
    {
        const FlushDenormals flush;
        tank.update (tankSettings);
        tank.process (left, right, k);
        for (int i = 0; i < k; ++i)
        {
            left[i] *= longGainLinear;
            right[i] *= longGainLinear;
        }
    }
    else
        processShort (left, right, k);

    if (keepDry)
        for (int i = 0; i < k; ++i)
        {
            left[i] = (left[i] - dry[0][(std::size_t)i]) * mixValue + dry[0][(std::size_t)i];
            right[i] = (right[i] - dry[1][(std::size_t)i]) * mixValue + dry[1][(std::size_t)i];
        }
}

void FdnReverb::processShort (float* left, float* right, int k) noexcept
{
    if (StretchedIrSet* arrived = handOver.take (1))
    {
        handOver.retire (irSet);
        irSet = arrived;
        activeLevels[0] = activeLevels[1] = -1;
    }

    preDelay.process (left, right, preDelayed[0].data(), preDelayed[1].data(), k, shortDelaySamples);

    if (irSet == nullptr)
    {
        std::fill (left, left + k, 0.0f);
        std::fill (right, right + k, 0.0f);
        return;
    }

    const int a = std::min ((int)std::floor (sizeValue * 8.0f), 7);
    const float f = sizeValue * 8.0f - (float)a;
    const int b = f > 0.0f ? a + 1 : -1;
    for (int level : {a, b})
        if (level >= 0 && level != activeLevels[0] && level != activeLevels[1])
        {
            irSet->convolvers[(std::size_t) (2 * level)].reset();
            irSet->convolvers[(std::size_t) (2 * level + 1)].reset();
        }
    activeLevels[0] = a;
    activeLevels[1] = b;

    for (int slot = 0; slot < (b >= 0 ? 2 : 1); ++slot)
    {
        const int level = slot == 0 ? a : b;
        float* outL = levelOut[2 * slot].data();
        float* outR = levelOut[2 * slot + 1].data();
        irSet->convolvers[(std::size_t) (2 * level)].process (preDelayed[0].data(), &outL, k);
        irSet->convolvers[(std::size_t) (2 * level + 1)].process (preDelayed[1].data(), &outR, k);
    }
    const float weightA = (1.0f - f) * shortGainLinear;
    const float weightB = f * shortGainLinear;
    for (int i = 0; i < k; ++i)
    {
        left[i] = levelOut[0][(std::size_t)i] * weightA;
        right[i] = levelOut[1][(std::size_t)i] * weightA;
    }
    if (b >= 0)
        for (int i = 0; i < k; ++i)
        {
            left[i] += levelOut[2][(std::size_t)i] * weightB;
            right[i] += levelOut[3][(std::size_t)i] * weightB;
        }
}
} // namespace halvek::fx
