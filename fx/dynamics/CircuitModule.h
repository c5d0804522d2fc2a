// The base of the compressor inserts modelled as circuits: N stored parameters that each kind
// turns into a CircuitSettings record (computeSettings), and one CircuitModel that turns the
// record into audio.
//
// Threads: as CompressorFront says; gainReductionDb may also run on any thread (it builds a
// scratch model on the caller's stack). prepare runs while the
// audio thread cannot reach the object; process, processBypassed and reset run on the audio thread.
#pragma once

#include "fx/dsp/SampleGuard.h"
#include "fx/dynamics/CircuitModel.h"
#include "fx/dynamics/CompressorFront.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

namespace halvek::fx
{
template <int N> class CircuitModule : public CompressorFront<N>
{
public:
    using Params = typename CompressorFront<N>::Params;
    using CompressorFront<N>::control;

    // The steady gain change (dB, mix folded in) that the current parameters give a constant input.
    virtual float gainReductionDb (float levelDb) const noexcept { return (float)staticGainDb (levelDb); }

    virtual void prepare (double rate, int maximumBlock, int channels = 2)
    {
        snapshotValues = loadParams();
        CircuitSettings s;
        computeSettings (snapshotValues, s);
        model.configure (s, CircuitModel::rampOwn, 0);
        model.setSampleRate (rate);
        maxBlock = std::max (1, maximumBlock);
        this->openMeter();
    }

    // Clears the signal state and the gain-reduction meter; the parameters stay.
    virtual void reset() noexcept
    {
        model.reset();
        this->clearMeterValue();
    }

    void processBypassed() noexcept { this->clearMeterValue(); }

    // The circuit at rest after a second of silence (the kinds' output stages and dry lines are
    // shorter), and the kind's own stages at rest.
    bool restsAfter (std::int64_t quietFrames) const noexcept
    {
        return maxBlock == 0 ||
               (quietFrames >= (std::int64_t)model.sampleRate() && model.atRest() && stagesAtRest());
    }

    // One host block in place: one channel (mono) or the first two. Bad samples count as 0, and a
    // block longer than the prepared maximum is worked through in pieces of at most that size.
    void process (float* const* channels, int numChannels, int numFrames) noexcept
    {
        if (numChannels <= 0 || numFrames <= 0)
            return;
        const int used = std::min (numChannels, 2);
        zeroUnsafeSamples (channels, used, numFrames);
        beginBlock (numFrames);
        const int piece = maxBlock > 0 ? maxBlock : numFrames;
        for (int start = 0; start < numFrames; start += piece)
            processPiece (channels[0] + start, used > 1 ? channels[1] + start : nullptr,
                          std::min (piece, numFrames - start));
        endBlock();
    }

    // The steps of one block, for an owner that runs this circuit inside a block of its own.
    void beginBlock (int frames) noexcept
    {
        if (!control.freeze && (this->takeParamsDirty() || control.rampMode != 0))
        {
            snapshotValues = loadParams();
            CircuitSettings s;
            computeSettings (snapshotValues, s);
            model.configure (s, control.rampMode, control.rampLength);
        }
        model.beginBlock (frames);
        blockGr = blockGr2 = -std::numeric_limits<double>::infinity();
    }

    // In place; right may be null. Kinds that add a stage run this first, then their own.
    virtual void processPiece (float* left, float* right, int frames) noexcept
    {
        model.process (left, right, frames);
        blockGr = std::max (blockGr, model.blockGrDb);
        blockGr2 = std::max (blockGr2, model.blockGrDb2);
    }

    void endBlock() noexcept
    {
        if (blockGr == -std::numeric_limits<double>::infinity())
            return;
        this->reportBlock ((float)blockGr, (float)blockGr2);
    }

    const CircuitModel& circuit() const noexcept { return model; }
    const Params& snapshot() const noexcept { return snapshotValues; }
    int maximumBlock() const noexcept { return maxBlock; }

    // What computeSettings makes of the current parameters (for displays and tests).
    CircuitSettings settingsNow() const noexcept
    {
        CircuitSettings s;
        computeSettings (loadParams(), s);
        return s;
    }

protected:
    explicit CircuitModule (const Params& defaults) noexcept : CompressorFront<N> (defaults)
    {
        snapshotValues = defaults;
    }

    // Fills `s` (holding the record's defaults) from the parameters. Pure: it runs on the audio
    // thread in process, in prepare, and on any thread that asks gainReductionDb.
    virtual void computeSettings (const Params& p, CircuitSettings& s) const noexcept = 0;

    // Whether the kind's stages beside the circuit hold nothing (filters and blockers after it).
    virtual bool stagesAtRest() const noexcept { return true; }

    double staticGainDb (double levelDb) const noexcept
    {
        CircuitModel scratch;
        CircuitSettings s;
        computeSettings (loadParams(), s);
        scratch.configure (s, CircuitModel::rampJump, 0);
        return scratch.staticGainDb (levelDb);
    }

    using CompressorFront<N>::loadParams;

    CircuitModel model;

private:
    Params snapshotValues{};
    int maxBlock = 0;
    double blockGr = 0.0, blockGr2 = 0.0;
};
} // namespace halvek::fx
