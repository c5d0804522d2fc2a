// The decay shaper of a plain voice: per stem channel, four bands whose measured power is only ever
// lowered towards a target decay curve (banded mode), or one gain from the band-gain ramp
// (broadband mode); it reports the channel's output power so that inaudible stems can end.
#pragma once

#include "sampler/dsp/Crossover.h"
#include "sampler/dsp/PowerFollow.h"

#include <array>
#include <cstdint>

namespace halvek::sampler
{
struct DecayModel
{
    static constexpr int bands = 4;
    std::uint8_t kind = 0; // 0: slope with a smooth start and a floor; 1: level line with a time-scaled floor
    std::array<float, bands> slope{}, levelOffset{}, finalDrop{}, floorSlope{}, floorLevel{};
    std::array<std::array<float, bands>, 2> modeOffset{}; // per channel mode 1 and 2
    float rampSeconds = 0.05f;                            // m: the slope fades in over this time
    float floor = 0.0f;
    float timeScale = 1.0f, amount = 0.0f; // second kind
};

struct DecayShaper
{
    static constexpr int maxChannels = 8;
    static constexpr int bands = DecayModel::bands;
    static constexpr int blockFrames = 32;
    static constexpr int blendCapacity = 1024; // fade frames processTogether blends in one pass

    struct Channel
    {
        Crossover crossover;              // prepared by the voice start: up to three splits
        std::int32_t mode = 0;            // 1 or 2 select the floor term
        std::array<float, bands> power{}; // smoothed band powers
        std::array<float, bands> gain{1.0f, 1.0f, 1.0f, 1.0f};
        std::array<float, bands> reference{}, secondReference{};
    };

    std::uint8_t banded = 1;
    std::array<Channel, maxChannels> channels{};
    std::array<float, bands> rampGain{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, bands> rampStep{};
    std::int32_t rampSteps = 0;
    std::int32_t frames = 0;
    float time = 0.0f;
    float timeRate = 1.0f;
    float dryGain = 1.0f;
    const DecayModel* model = nullptr;
    // Broadband mode.
    std::int32_t trackedChannel = 0;
    float broadPower = 0.0f, broadReference = 0.0f;
    std::array<float, bands> weights{};
    // The follower of the power at rest over whole runs (its alpha the one `process` is given),
    // or null: frame by frame.
    const PowerFollow* follow = nullptr;

    // The silence test of a banded shaper's reports on the voice's grid of 32 frames: `process`
    // sets bit j of `grid` where, at the j-th grid point after the call's first frame (up to and
    // including its end, gridOffset frames into the call), the fade-in is over and the channel's
    // report times `scaleSquared` is under `silentPower`.
    struct Silence
    {
        static constexpr double silentPower = 1e-10; // -100 dB
        double scaleSquared = 1.0;
        std::uint64_t grid = 0;
    };
    // Frames into a call, starting `frames` into the voice's life, of its j-th grid point.
    static int gridOffset (std::int32_t frames, int j) noexcept
    {
        return blockFrames - (int)(frames % blockFrames) + j * blockFrames;
    }

    // Shapes channel c of a voice at `level` in place, in blocks of the voice's 32-frame grid;
    // answers the channel's output power, or positive infinity while nothing can be said yet, and
    // marks the grid points where the channel is silent in `silence`, when given. Audio thread: no
    // allocation.
    float process (int c, float level, float* buffer, int n, double sampleRate, float alpha,
                   Silence* silence = nullptr) noexcept;

    // Whether channel c's report, times `scaleSquared`, can fall under the silent power within the
    // next n frames with the gains at the ramp's (as the channels shaped together have them):
    // band powers smoothed by `alpha` fall by at most (1 - alpha) a frame.
    bool maySilence (int c, int n, double sampleRate, float alpha, double scaleSquared) const noexcept;

    // Shapes the voice's channels channelOf[k] (buffers[k]) at once, each as `process` would,
    // writing each channel's report to powers[k]. Answers false, having touched nothing, where that
    // does not apply (a decay model or a moving ramp sets gains block by block; a channel without
    // three split points; an unknown channel or one given twice): the caller then shapes channel by
    // channel. Audio thread: no allocation.
    bool processTogether (const int* channelOf, float* const* buffers, int count, int n, double sampleRate,
                          float alpha, float* powers) noexcept;

    // processTogether in two halves, for a pass that shapes the channels of several voices at once:
    // beginTogether checks as it does (answering false, having touched nothing) and gives each
    // channel's crossover, band weights and band powers; once the buffers are shaped with those
    // (shapeBandsTogether, blending in the fade's first fadeFramesLeft frames), endTogether takes
    // the band powers back and writes each channel's report.
    bool beginTogether (const int* channelOf, int count, int n, double sampleRate, Crossover** splitters,
                        std::array<float, bands>* weights, std::array<float, bands>* bandPowers) noexcept;
    void endTogether (const int* channelOf, int count, int n, double sampleRate,
                      const std::array<float, bands>* bandPowers, float* powers) noexcept;
    // Frames of the next n that the fade-in from the dry signal still blends.
    int fadeFramesLeft (int n, double sampleRate) const noexcept;

    // Whether the shaper passes its channels unchanged, only measuring them: banded, without a
    // model, its ramp at rest at unity and no dry gain. Its channels' band powers can then be
    // followed by another pass over the same signal through crossovers of the same split points
    // (BandMeasures), in place of its own.
    bool onlyMeasures() const noexcept
    {
        return banded != 0 && model == nullptr && rampSteps <= 0 && dryGain == 1.0f &&
               rampGain == std::array<float, bands>{1.0f, 1.0f, 1.0f, 1.0f};
    }

    // After the voice's render: `frames` and model time move on by n frames.
    void advance (int n, double sampleRate) noexcept;

    // One step of the band-gain ramp (the voice takes it when its stem 0 has stopped).
    void stepRamp() noexcept;

    // The broadband mode's gain: the band weights' mean of the ramp's gains squared, rooted.
    float broadGain() const noexcept;

    // A channel's report: its band powers at their gains.
    static float reportPower (const Channel& channel) noexcept;

    // The target ratio of band i at model time t for smoothed power p (first or second kind).
    float targetRatio (const Channel& channel, int band, double t, float power, float level) const noexcept;
};
} // namespace halvek::sampler
