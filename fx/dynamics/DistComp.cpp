// The distortion compressor's settings and its waveshapers.
#include "fx/dynamics/DistComp.h"

#include "fx/dynamics/ChoiceIndex.h"

#include <algorithm>
#include <cmath>

namespace halvek::fx
{
namespace
{
// Maps nine parameters to LinkedComp settings and optionally distorts the compressed result.
// processPiece lets renderPiece write the piece first, then picks by the audio choice: nothing,
// the even shaper with its per-channel DC blocker, or a cubic that keeps no state.
constexpr double ratios[8] = {1.0, 2.0, 3.0, 4.0, 6.0, 10.0, 20.0, 1000.0};
}

DistComp::DistComp() : LinkedComp<9> ({20.0f, 5.0f, 5.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f}) {}

void DistComp::prepare (double rate, int maximumBlock, int channels)
{
    LinkedComp<9>::prepare (rate, maximumBlock, channels);
    evenShaper.prepare (rate);
}

void DistComp::computeSettings (const Params& p, LinkedSettings& s) const noexcept
{
    const int r = choiceIndex (p[ratio], 8);
    const bool nuke = r == 7;
    s.slope = 1.0 - 1.0 / ratios[r];
    s.kneeDb = nuke ? 0.0 : 4.0;
    s.detectorPower = nuke ? 1.0 : 2.0; // "Nuke" listens to peaks
    s.kneeCurve = 0.0;
    s.detectorTime = 0.0005;
    s.thresholdDb = -18.0;
    // Exponential from 50 µs at 0 to 30 ms at 10; the default 5 gives about 1.2 ms.
    s.attack = std::pow (600.0, std::clamp ((double)p[attack], 0.0, 10.0) / 10.0) * 5e-5;
    s.releaseFast = std::pow (70.0, std::clamp ((double)p[release], 0.0, 10.0) / 10.0) * 0.05;
    s.releaseSlow = 2.5 * s.releaseFast;
    s.fastShare = 0.7;
    s.scHighPassHz = p[hp] > 0.5f ? 100.0 : 20.0;
    s.scShelfHz = 3000.0;
    s.scShelfDb = p[band] > 0.5f ? -10.0 : 0.0;
    // With the threshold fixed, this sets how hard the signal is compressed: 20 is unity, 30 about
    // 3.16 times.
    s.inputGain = std::pow (10.0, (p[input] - 20.0) / 20.0);
    s.outputGain = std::pow (10.0, p[output] / 20.0);
    s.mix = std::clamp (p[mix], 0.0f, 1.0f);
}

void DistComp::processPiece (float* left, float* right, int frames) noexcept
{
    renderPiece (left, right, frames);
    const long shaping = nearestInteger (snapshot()[audio]);
    float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c)
    {
        float* x = channels[c];
        if (x == nullptr || shaping == 0)
            continue;
        // The square term of dist2 creates an offset, hence the DC blocker. The cubic of dist3 is
        // odd and needs none; its clamp at 1.5 stays below the curve's peak near 1.67, so it never
        // folds back.
        if (shaping == 1)
            evenShaper.process (x, frames, c, dist2);
        else
            for (int i = 0; i < frames; ++i)
                x[i] = ColourStage::shape (x[i], dist3);
    }
}
} // namespace halvek::fx
