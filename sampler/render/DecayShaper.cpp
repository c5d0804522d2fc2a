// Decay shaping in 32-frame blocks: band gains from the target curve, the band split and sum, the
// band powers, the 5 ms fade-in from the dry signal and the power report.
#include "sampler/render/DecayShaper.h"

#include "sampler/dsp/CrossoverLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace halvek::sampler
{
// One call moves the ramp by one block. In process only channel 0 makes the call, so the ramp does
// not speed up with the number of channels, and channels processed after it read the gains as it
// left them.
void DecayShaper::stepRamp() noexcept
{
    if (rampSteps <= 0)
        return;
    for (int i = 0; i < bands; ++i)
        rampGain[(std::size_t)i] += rampStep[(std::size_t)i];
    --rampSteps;
}

// The result is a ratio of powers, the wanted band power over the present one. The caller caps it
// at 1 and takes its square root to get a gain.
float DecayShaper::targetRatio (const Channel& channel, int band, double t, float power,
                                float level) const noexcept
{
    const auto i = (std::size_t)band;
    const auto& m = *model;
    const double p = (double)power + 1e-20;
    if (m.kind == 0)
    {
        const double ramp = std::max ((double)m.rampSeconds, 1e-9);
        const double o = std::min (1.0, t / ramp);
        // This is the integral of the smooth step below, so the decay slope eases in over the ramp
        // instead of starting at once. At t = ramp both branches give ramp / 2, so the curve has
        // no jump there.
        const double s = t < ramp ? ramp * o * o * o * o * ((o - 3.0) * o + 2.5) : t - ramp / 2.0;
        // The polynomial rises from 0 through 0.5 at the middle to 1, with no slope at either end,
        // and brings in the final drop gradually.
        const double step = ((6.0 * o - 15.0) * o + 10.0) * o * o * o;
        // The exponent is in dB of power, hence the division by 10. With a 0.1 s ramp, a slope of
        // -60 and a final drop of 3, t = 0.15 gives s = 0.1 and -6 - 3 = -9 dB, a ratio of about
        // 0.126.
        double f = std::pow (10.0, (s * m.slope[i] - step * m.finalDrop[i]) / 10.0);
        if (channel.mode == 1 || channel.mode == 2)
        {
            // Modes 1 and 2 add a floor that has its own slope. It is divided by the band's
            // present power, so the quieter the band already is, the less it is pulled down.
            const double floorLevel = channel.mode == 2 ? m.floorLevel[i] : channel.reference[i] + m.floor;
            f += std::pow (10.0, (m.floorSlope[i] * t + floorLevel) / 10.0) *
                 ((double)channel.secondReference[i] + 1e-20) / p;
        }
        return (float)f;
    }
    const double voice = std::max (1e-9, (double)level);
    // The mode picks one of two rows; clamping makes a mode outside 1 and 2 use the nearest row
    // instead of reading past the table.
    const int mode = std::clamp (channel.mode, 1, 2) - 1;
    const double line = std::pow (10.0, (m.slope[i] * t + channel.reference[i] + m.levelOffset[i] +
                                         m.modeOffset[(std::size_t)mode][i]) /
                                            10.0);
    // The second term falls from 1 at t = 0 to its lowest value at timeScale and stays there. With
    // an amount of 10 it is about 0.316 halfway. Since the line's term is positive, the ratio
    // stays above it.
    return (
        float)(line / (p * voice * voice) +
               std::pow (10.0, std::min (1.0, t / std::max ((double)m.timeScale, 1e-9)) * -m.amount / 10.0));
}

float DecayShaper::process (int c, float level, float* buffer, int n, double sampleRate, float alpha,
                            Silence* silence) noexcept
{
    // Infinity stands for no power report, so a caller comparing against a silence threshold does
    // not take it for silence.
    if (c < 0 || c >= maxChannels || n <= 0)
        return std::numeric_limits<float>::infinity();
    auto& channel = channels[(std::size_t)c];
    const int fadeFrames = std::max (1, (int)std::lround (0.005 * sampleRate));

    // Without band splitting one broad gain, worked out from the ramp's band gains, is applied to
    // the whole signal.
    if (banded == 0)
    {
        // With the ramp at rest at unity every sample stays as it is: only the tracked channel's
        // power moves.
        if (rampSteps <= 0 && broadGain() == 1.0f)
        {
            if (c == trackedChannel)
                broadPower = follow != nullptr ? follow->over (broadPower, buffer, n)
                                               : followPowerFrameByFrame (broadPower, buffer, n, alpha);
            return std::numeric_limits<float>::infinity();
        }
        // Blocks are counted from the start of the call here, because advance leaves the frame
        // count alone when there are no bands.
        for (int start = 0; start < n; start += blockFrames)
        {
            if (c == 0)
                stepRamp();
            const float gain = broadGain();
            const int end = std::min (n, start + blockFrames);
            if (c == trackedChannel)
            {
                // The smoothed power in a register: through the member it would make a round trip
                // to memory on every frame (a store into the buffer might alias it).
                float power = broadPower;
                for (int k = start; k < end; ++k)
                {
                    // The power is followed before the gain is applied, so it describes the input
                    // and not the ducked output.
                    power += (buffer[k] * buffer[k] - power) * alpha;
                    buffer[k] *= gain;
                }
                broadPower = power;
            }
            else
                for (int k = start; k < end; ++k)
                    buffer[k] *= gain;
        }
        return std::numeric_limits<float>::infinity();
    }

    // N splits give N + 1 bands, so the limit keeps the band index inside the arrays.
    const int splits = std::min ((int)channel.crossover.splits.size(), bands - 1);
    std::array<float, bands> split{};
    int point = 0; // grid points passed in this call
    for (int start = 0; start < n;)
    {
        // Blocks follow the voice's life: a block begun in the previous call keeps its gains.
        const int into = (int)((frames + start) % blockFrames);
        // The first block may be a remainder: at frame 40 of the voice's life it is 8 frames in
        // and ends after 24 more.
        const int end = std::min (n, start + blockFrames - into);
        if (into == 0)
        {
            if (c == 0)
                stepRamp();
            const double t = time + (double)start * timeRate / sampleRate;
            for (int i = 0; i < bands; ++i)
            {
                const float ramp = rampGain[(std::size_t)i];
                // Before time zero, or without a model, the ramp alone sets the gain. Otherwise
                // the curve can lower a band but not raise it, because the ratio is capped at 1.
                // It uses the power followed up to the end of the previous block.
                if (t <= 0.0 || model == nullptr)
                    channel.gain[(std::size_t)i] = ramp;
                else
                    channel.gain[(std::size_t)i] =
                        ramp * std::sqrt (std::min (
                                   targetRatio (channel, i, t, channel.power[(std::size_t)i], level), 1.0f));
            }
        }
        for (int k = start; k < end; ++k)
        {
            const float x = buffer[k];
            // Bands without a splitter output must read as zero, or they would carry values of the
            // previous frame into the powers.
            split.fill (0.0f);
            if (splits > 0)
                channel.crossover.process (x, split.data());
            else
                split[0] = x;
            float y = 0.0f;
            if (model != nullptr)
                for (int i = 0; i <= splits; ++i)
                    y += split[(std::size_t)i] * channel.gain[(std::size_t)i];
            else
            {
                // Without a model the shaper measures and carries its ramp: each band adds its
                // gain's difference from 1, so at unity the channel passes exactly as it came.
                y = x;
                for (int i = 0; i <= splits; ++i)
                    y += split[(std::size_t)i] * (channel.gain[(std::size_t)i] - 1.0f);
            }
            // The powers are taken before the band gains; reportPower applies the gains
            // afterwards.
            for (int i = 0; i < bands; ++i)
                channel.power[(std::size_t)i] +=
                    (split[(std::size_t)i] * split[(std::size_t)i] - channel.power[(std::size_t)i]) * alpha;
            const int count = frames + k;
            if (count < fadeFrames)
            {
                // At 48000 Hz the fade lasts 240 frames. Frame 60 has w = 0.25, so a quarter of
                // the shaped signal is mixed with three quarters of the dry one at dryGain; frame
                // 0 is all dry.
                const float w = (float)count / (float)fadeFrames;
                y = w * y + (1.0f - w) * dryGain * x;
            }
            buffer[k] = y;
        }
        // Grid points lie at multiples of the block length in the voice's life, not in the call. A
        // call of 64 frames begun at frame 40 passes two of them, after 24 and 56 frames, and its
        // last 8 frames reach none.
        if ((frames + end) % blockFrames == 0)
        {
            // Bit k of the grid marks the call's k-th point as silent. Points past the 64 bits are
            // left out, as are points inside the fade-in, where the dry signal still sounds.
            if (silence != nullptr && point < 64 && frames + end >= fadeFrames &&
                (double)reportPower (channel) * silence->scaleSquared < Silence::silentPower)
                silence->grid |= std::uint64_t{1} << point;
            ++point;
        }
        start = end;
    }
    // The band powers do not describe the dry part of the mix, so no power is reported until the
    // fade is done.
    if (frames + n < fadeFrames)
        return std::numeric_limits<float>::infinity();
    return reportPower (channel);
}

float DecayShaper::broadGain() const noexcept
{
    // The squared gains are averaged with the band weights, which gives the gain that would change
    // the total power as the bands together do. If the weights sum to zero, band 0's gain stands
    // in.
    float weighted = 0.0f, total = 0.0f;
    for (int i = 0; i < bands; ++i)
    {
        weighted += weights[(std::size_t)i] * rampGain[(std::size_t)i] * rampGain[(std::size_t)i];
        total += weights[(std::size_t)i];
    }
    return total > 0.0f ? std::sqrt (weighted / total) : rampGain[0];
}

float DecayShaper::reportPower (const Channel& channel) noexcept
{
    float power = 0.0f;
    // The output power is estimated from the followed band powers and the gains in force, without
    // measuring the output itself.
    for (int i = 0; i < bands; ++i)
        power += channel.power[(std::size_t)i] * channel.gain[(std::size_t)i] * channel.gain[(std::size_t)i];
    return power;
}

// A cheap test before the work. The smoothing can take at most the share alpha off a power per
// frame, so after n frames at least (1 - alpha)^n of it is left. With alpha 0.001 and 1000 frames
// that is about 0.37, halved to 0.18. The ramp's present gains are used, not those of a model's
// curve.
bool DecayShaper::maySilence (int c, int n, double sampleRate, float alpha,
                              double scaleSquared) const noexcept
{
    const int fadeFrames = std::max (1, (int)std::lround (0.005 * sampleRate));
    if (banded == 0 || c < 0 || c >= maxChannels || frames + n < fadeFrames)
        return false;
    const auto& channel = channels[(std::size_t)c];
    double power = 0.0;
    for (std::size_t i = 0; i < bands; ++i)
        power += (double)channel.power[i] * rampGain[i] * rampGain[i];
    // Half of the bound, against the rounding of the smoothing in single precision.
    const double fall = 0.5 * std::pow (1.0 - (double)alpha, (double)n);
    return power * fall * scaleSquared < Silence::silentPower;
}

int DecayShaper::fadeFramesLeft (int n, double sampleRate) const noexcept
{
    const int fadeFrames = std::max (1, (int)std::lround (0.005 * sampleRate));
    // With a fade of 240 frames, a call of 64 begun at frame 200 has 40 left, and one begun past
    // 240 has none.
    return std::clamp (fadeFrames - frames, 0, n);
}

// Prepares a call in which several channels run through their splitters at once, which needs gains
// that stay constant: no model and no running ramp. All the tests come before the first write, so
// after a false the state is unchanged and the channels can still go through process.
bool DecayShaper::beginTogether (const int* channelOf, int count, int n, double sampleRate,
                                 Crossover** splitters, std::array<float, bands>* weights,
                                 std::array<float, bands>* bandPowers) noexcept
{
    if (banded == 0 || model != nullptr || rampSteps > 0 || count < 1 || count > maxChannels || n <= 0)
        return false;
    // The fade-in from the dry signal over the first 5 ms of the voice, its factors in a table.
    const int fadeFrames = std::max (1, (int)std::lround (0.005 * sampleRate));
    if (std::min (fadeFrames - frames, n) > blendCapacity)
        return false; // a fade longer than the table (a very high rate): channel by channel
    // One bit per channel finds duplicates; a channel listed twice would run its one splitter
    // state twice over the same frames.
    std::uint32_t seen = 0;
    for (int k = 0; k < count; ++k)
    {
        const int c = channelOf[k];
        if (c < 0 || c >= maxChannels || (seen & (1u << c)) != 0 ||
            !channels[(std::size_t)c].crossover.hasThreeSplits())
            return false;
        seen |= 1u << c;
    }
    for (int k = 0; k < count; ++k)
    {
        auto& channel = channels[(std::size_t)channelOf[k]];
        // Without a model every block's gains are the ramp's, which stays put here.
        channel.gain = rampGain;
        splitters[k] = &channel.crossover;
        // The weights are differences from 1, as in the branch of process without a model, so a
        // band at unity adds nothing.
        for (std::size_t i = 0; i < bands; ++i)
            weights[k][i] = channel.gain[i] - 1.0f;
        bandPowers[k] = channel.power;
    }
    return true;
}

// Takes back the powers that beginTogether handed out, and must get the same channel list. It has
// to run before advance, because it reads the frame count as that of the call's start.
void DecayShaper::endTogether (const int* channelOf, int count, int n, double sampleRate,
                               const std::array<float, bands>* bandPowers, float* powers) noexcept
{
    const int fadeFrames = std::max (1, (int)std::lround (0.005 * sampleRate));
    const bool fading = frames + n < fadeFrames;
    for (int k = 0; k < count; ++k)
    {
        auto& channel = channels[(std::size_t)channelOf[k]];
        channel.power = bandPowers[k];
        powers[k] = fading ? std::numeric_limits<float>::infinity() : reportPower (channel);
    }
}

bool DecayShaper::processTogether (const int* channelOf, float* const* buffers, int count, int n,
                                   double sampleRate, float alpha, float* powers) noexcept
{
    std::array<Crossover*, maxChannels> splitters{};
    std::array<std::array<float, bands>, maxChannels> weights{}, bandPowers{};
    if (!beginTogether (channelOf, count, n, sampleRate, splitters.data(), weights.data(), bandPowers.data()))
        return false;
    const int fadeFrames = std::max (1, (int)std::lround (0.005 * sampleRate));
    // The tables are left uninitialised on purpose: only the first blend.frames entries are
    // filled, and beginTogether has already checked that they fit.
    std::array<float, blendCapacity> wet, dry;
    BandBlend blend{wet.data(), dry.data(), fadeFramesLeft (n, sampleRate)};
    for (int k = 0; k < blend.frames; ++k)
    {
        const float w = (float)(frames + k) / (float)fadeFrames;
        wet[(std::size_t)k] = w;
        dry[(std::size_t)k] = (1.0f - w) * dryGain;
    }
    shapeBandsTogether (splitters.data(), buffers, count, n, weights.data(), bandPowers.data(), alpha, blend);
    endTogether (channelOf, count, n, sampleRate, bandPowers.data(), powers);
    return true;
}

// To be called once per block of n frames after all the channels are done, since they all read the
// frame count and the time as those of the call's start.
void DecayShaper::advance (int n, double sampleRate) noexcept
{
    if (banded == 0)
        return;
    frames += n;
    time += (float)((double)n * timeRate / sampleRate);
}
} // namespace halvek::sampler
