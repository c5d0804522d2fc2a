// Shared by plain voices and natural slots: the stem equaliser of a piece microphone and the
// routing of one stem into its bus, the direct meter channels and the piece sends.
#include "sampler/engine/Engine.h"
#include "sampler/engine/SequenceRead.h"
#include "sampler/render/GainRampAdd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace halvek::sampler
{
namespace
{
// Runs the sections in series, in place: each section filters what the one before it left in `x`.
// Coefficients are b0 b1 b2 a1 a2 with a0 taken as one, in transposed direct form II, so a section
// needs just two delay values. They sit at `state[2 * s]` and carry over between calls, so a stem
// rendered in several pieces filters as one continuous signal as long as the same state comes
// back.
void runCascade (const std::array<std::array<float, 5>, Engine::StemFilter::maxSections>& sections, int count,
                 float* x, int n, float* state) noexcept
{
    for (int s = 0; s < count; ++s)
    {
        const auto& c = sections[(std::size_t)s];
        float z1 = state[2 * s], z2 = state[2 * s + 1];
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            float y = c[0] * in + z1;
            // Flushes a decaying tail to zero before it turns denormal and slows the loop: 1e-30
            // vanishes in the rounding against 1e-20 and leaves 0, while an ordinary sample such
            // as 0.5 passes unchanged. Compiler options that reorder float arithmetic would remove
            // the effect.
            y = (y + 1e-20f) - 1e-20f;
            // `z1` takes the old `z2`, so it must be updated first.
            z1 = c[1] * in - c[3] * y + z2;
            z2 = c[2] * in - c[4] * y;
            x[i] = y;
        }
        state[2 * s] = z1;
        state[2 * s + 1] = z2;
    }
}
} // namespace

// Refreshes the render side's copy of one stem's equaliser from the shared record. The sections go
// through locals first, so an inconsistent read never reaches `stemFilterCopies`.
void Engine::readStemFilter (std::size_t index) noexcept
{
    auto& last = stemFilterCopies[index];
    const auto& record = stemFilters[index];
    // Only the sections in use are copied (the rest are never read), so a stem without an
    // equaliser costs a word or two.
    std::int32_t count = 0;
    std::array<std::array<float, 5>, StemFilter::maxSections> sections;
    const bool read = readUnderSequence (record.sequence,
                                         [&]
                                         {
                                             // The clamp bounds both copies whatever count the
                                             // record holds, so neither array is overrun.
                                             count =
                                                 std::clamp (record.sectionCount, 0, StemFilter::maxSections);
                                             std::copy_n (record.sections.begin(), count, sections.begin());
                                         });
    if (read) // a writer held mid-write leaves the last consistent copy in use
    {
        last.sectionCount = count;
        std::copy_n (sections.begin(), count, last.sections.begin());
    }
}

// `index` counts stems across all pieces; `stemFilterBase[p + 1]` is the end of piece `p`'s range,
// and an index at or past it leaves the stem unfiltered. `state` holds 16 floats per side, which
// is room for eight sections of two values.
void Engine::applyStemFilter (int p, std::size_t index, float* state, float* const* stem, int sides,
                              int n) noexcept
{
    if (index < stemFilterBase[(std::size_t)p + 1])
    {
        // In a spread segment the calling thread has already read every copy. Reading again here
        // would make the units write shared copies, and could let them filter one segment with
        // different settings.
        if (!stemFilterCopiesRead)
            readStemFilter (index);
        const auto& last = stemFilterCopies[index];
        if (last.sectionCount > 0)
        {
            for (int side = 0; side < sides; ++side)
                runCascade (last.sections, last.sectionCount, stem[side], n, state + 16 * side);
        }
    }
}

// True when at least one of the piece's sends is above zero or moving. A ramp that starts at 0
// with a nonzero step counts as open, since it gains level within the block.
bool Engine::pieceSendsOpen (int p) const noexcept
{
    const auto& gains = gainSlots;
    const auto returns = (std::size_t)gains.returnCount;
    for (std::size_t r = 0; r < returns; ++r)
    {
        const auto index = (std::size_t)gains.pieceSendBase + (std::size_t)p * returns + r;
        if (index < gains.ramps.size() &&
            !(gains.ramps[index].start == 0.0f && gains.ramps[index].step == 0.0f))
            return true;
    }
    return false;
}

// Rows number the buses first, then the returns: with 4 buses, row 5 is return 1. Asking for a
// line also marks it as having input and as dirty, so call this only for a row about to be
// written.
float* Engine::busLine (int row, int side) noexcept
{
    const auto buses = (int)busInput.size();
    const auto frames = render.mixRead.subBlockFrames;
    if (row < buses)
    {
        busInput[(std::size_t)row] = 1;
        auto& dirty = busDirtyFrames[(std::size_t)row];
        dirty = std::max (dirty, frames);
        return busBuffers[2 * (std::size_t)row + (std::size_t)side].data();
    }
    const auto r = (std::size_t) (row - buses);
    returnInput[r] = 1;
    returnDirtyFrames[r] = std::max (returnDirtyFrames[r], frames);
    return returnOutBuffers[2 * r + (std::size_t)side].data();
}

// Gives the shared line, or the unit's own mix while units run side by side. The pointer is to the
// start of the block, so callers add their own `start`.
float* Engine::mixLine (RenderLane& lane, int row, int side) noexcept
{
    if (lane.mix == nullptr)
        return busLine (row, side);
    const auto block = (std::size_t)std::max (settings.blockSize, 1);
    float* line = lane.mix->buffers.get() + 2 * (std::size_t)row * block;
    if (auto& touched = lane.mix->touched[(std::size_t)row]; touched == 0)
    {
        // The mix buffers are allocated uninitialised and reused, so the first use of a row clears
        // it. Both sides are cleared because one flag covers both and `sumMixRow` adds both, even
        // for a mono bus. Frames outside the segment keep stale values.
        touched = 1;
        const auto bytes = (std::size_t)lane.segmentLength * sizeof (float);
        std::memset (line + lane.segmentStart, 0, bytes);
        std::memset (line + block + lane.segmentStart, 0, bytes);
    }
    return line + (std::size_t)side * block;
}

// Adds one stem to its meters, its bus and the open sends, in that order. With a send open, `stem`
// is overwritten with its gained signal and `gainBuffer` must hold `n` floats.
void Engine::routeStem (RenderLane& lane, int p, int c, int bus, const float* laneGain, float level,
                        float* const* stem, float* gainBuffer, int start, int n) noexcept
{
    const int block = std::max (settings.blockSize, 1);
    const auto& gains = gainSlots;
    const auto returns = (int)gains.returnCount;
    const auto firstStem =
        (std::size_t) (mixState.firstStem.empty() ? 0 : mixState.firstStem[(std::size_t)p]);
    const int pieceMeter = meters.pieceChannelBase + p;
    const bool pieceMetered =
        renderFlag && pieceMeter < (int)stemActive.size() && stemActive[(std::size_t)pieceMeter] != 0;
    const auto x = firstStem + (std::size_t)c;
    if (x < gains.ramps.size() && bus >= 0 && (std::size_t)bus < busInput.size())
    {
        const auto ramp = gains.ramps[x];
        float* __restrict left = mixLine (lane, bus, 0) + start;
        float* __restrict right = mixLine (lane, bus, 1) + start;
        const bool stereoBus = kit->buses[(std::size_t)bus].stereo;
        // Direct channels (the microphone's and the piece's) take the stem before the mix
        // ramps: lane and voice level times the stem's level, for the piece channel also the
        // microphone's mix level, negated when the piece's phase differs from the stem's.
        const int meter = meters.firstStemChannel.empty() ? -1 : meters.firstStemChannel[(std::size_t)p] + c;
        const auto& m = mixState;
        const float stemDb = x < m.stemVolumeDb.size() ? m.stemVolumeDb[x] : 0.0f;
        const float micDb =
            x < m.stemLevelDb.size() ? m.stemLevelDb[x].load (std::memory_order_relaxed) : 0.0f;
        const bool inverted = x < m.stemInvert.size() && (std::size_t)p < m.piecePhase.size() &&
                              (m.piecePhase[(std::size_t)p].load (std::memory_order_relaxed) != 0) !=
                                  (m.stemInvert[x].load (std::memory_order_relaxed) != 0);
        for (int direct = 0; direct < 2; ++direct)
        {
            const int channel = direct == 0 ? meter : (pieceMetered ? pieceMeter : -1);
            if (!renderFlag || channel < 0 || (std::size_t)channel >= stemActive.size() ||
                stemActive[(std::size_t)channel] == 0)
                continue;
            const float db = direct == 0 ? stemDb : stemDb + micDb;
            // A sum of exactly 0 dB skips the `pow`; otherwise a microphone level of -60 dB or
            // less mutes the piece channel. A sum of -6 dB gives about 0.501.
            float scale =
                db == 0.0f ? 1.0f : (micDb <= -60.0f && direct == 1 ? 0.0f : std::pow (10.0f, db / 20.0f));
            scale *= inverted ? -level : level;
            // Each channel owns two rows of `block` floats: channel 3 with a block of 512 and
            // `start` 128 begins at 3200, its right side at 3712.
            float* meterLeft =
                stemBuffers.data() + (std::size_t) (2 * channel) * (std::size_t)block + (std::size_t)start;
            float* meterRight = meterLeft + block;
            for (int i = 0; i < n; ++i)
            {
                meterLeft[i] += (laneGain != nullptr ? laneGain[i] : 1.0f) * scale * stem[0][i];
                meterRight[i] += (laneGain != nullptr ? laneGain[i] : 1.0f) * scale * stem[1][i];
            }
            auto& written = stemDirtyFrames[(std::size_t)channel];
            written = std::max (written, start + n);
        }
        const bool anySend = pieceSendsOpen (p);
        // Ramps count from the start of the block, and frame `i` gets `start + (i + 1) * step`.
        // With a ramp from 0 by 0.01, a segment starting at frame 99 opens at 1.0, so split
        // segments stay on one line.
        const float first = ramp.start + (float)(start + 1) * ramp.step;
        if (!anySend)
        {
            addWithGainRamp (stem[0], stem[1], laneGain, first, ramp.step, level, left,
                             stereoBus ? right : nullptr, n);
            return;
        }
        // Gains first, then the products: separate loops over unaliased buffers vectorise. The
        // sides are two buffers here (the caller copies a mono stem when a send needs it).
        float* __restrict gain = gainBuffer;
        const float* __restrict laneValues = laneGain;
        for (int i = 0; i < n; ++i)
            gain[i] = (first + (float)i * ramp.step) * level * (laneValues != nullptr ? laneValues[i] : 1.0f);
        float* __restrict stemLeft = stem[0];
        float* __restrict stemRight = stem[1];
        // The gain is applied in place, so the sends below tap the stem after its mix gain. Were
        // both sides one buffer, a gain of 0.5 would act twice and give 0.25.
        for (int i = 0; i < n; ++i)
        {
            stemLeft[i] *= gain[i];
            stemRight[i] *= gain[i];
        }
        // A mono bus takes the average of the sides in its left line: 0.8 and 0.4 add 0.6.
        if (stereoBus)
            for (int i = 0; i < n; ++i)
            {
                left[i] += stemLeft[i];
                right[i] += stemRight[i];
            }
        else
            for (int i = 0; i < n; ++i)
                left[i] += 0.5f * (stemLeft[i] + stemRight[i]);
        for (int r = 0; r < returns; ++r)
        {
            const auto send = gains.ramps[(std::size_t)gains.pieceSendBase +
                                          (std::size_t)p * (std::size_t)returns + (std::size_t)r];
            // Skipped before `mixLine` is called, so a closed send does not mark its return as
            // having input.
            if (send.start == 0.0f && send.step == 0.0f)
                continue;
            float* sendLeft = mixLine (lane, (int)busInput.size() + r, 0) + start;
            float* sendRight = mixLine (lane, (int)busInput.size() + r, 1) + start;
            for (int i = 0; i < n; ++i)
            {
                const float g = send.start + (float)(start + i + 1) * send.step;
                sendLeft[i] += stem[0][i] * g;
                sendRight[i] += stem[1][i] * g;
            }
        }
    }
}
} // namespace halvek::sampler
