// The decay shaper: band gains at model time 0, lowering a band above its target, the 5 ms
// fade-in from the dry signal and the power report.
#include "sampler/render/DecayShaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace halvek::sampler
{
namespace
{
// At this rate the 5 ms fade-in is 240 frames, the figure on which the call lengths below turn.
constexpr double decayShaperRate = 48000.0;
// Share of the gap to the new squared sample that the smoothed power closes per frame: a step is
// about 63 % followed after 100 frames, near 2 ms.
constexpr float alpha = 0.01f;

// The shaper keeps the pointer it is given, so the caller's model must outlive it. Only channel 0
// gets split points: a test that shapes another channel in bands has to prepare that one itself.
// Three points give four bands, one for each entry of a model's slope.
DecayShaper bandedShaper (const DecayModel* model)
{
    DecayShaper shaper;
    shaper.model = model;
    const float splits[] = { 500.0f, 2000.0f, 8000.0f };
    shaper.channels[0].crossover.prepare (splits, 3, decayShaperRate);
    return shaper;
}

// Starts at phase zero with a peak of 0.5, so its mean square is 0.125 over whole periods.
std::vector<float> tone (int frames, double hz)
{
    std::vector<float> x ((std::size_t) frames);
    for (int i = 0; i < frames; ++i)
        x[(std::size_t)i] = (float)(0.5 * std::sin (2.0 * 3.14159265358979 * hz * i / decayShaperRate));
    return x;
}

// Leaves out the frames before `from`, where the fade-in and the settling of filters and gains
// would blur the comparison. Sums in double so that thousands of small squares add up without
// noticeable rounding.
double energy (const std::vector<float>& x, int from)
{
    double sum = 0.0;
    for (std::size_t i = (std::size_t) from; i < x.size(); ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

TEST (DecayShaperTest, AtModelTimeZeroTheBandsSumBackToTheInput)
{
    DecayModel model;
    auto shaper = bandedShaper (&model);
    // The 9600 frames below last 0.2 s, so model time stays negative from the first of them to the
    // last.
    shaper.time = -1.0f;
    auto x = tone (9600, 1000.0);
    const auto dry = x;
    shaper.process (0, 1.0f, x.data(), (int)x.size(), decayShaperRate, alpha);
    // Energies are compared, not samples, because the crossover's allpasses can shift the summed
    // bands in phase against the input. Counting from frame 4800 skips the first 0.1 s, the
    // fade-in included.
    EXPECT_NEAR (energy (x, 4800) / energy (dry, 4800), 1.0, 0.02);
}

TEST (DecayShaperTest, FadeInLastsFiveMillisecondsAndReportsNothingUntilItEnds)
{
    DecayModel model;
    auto shaper = bandedShaper (&model);
    std::vector<float> x (200, 0.25f);
    // 200 frames are about 4.2 ms, short of the 240. Infinity stands for "nothing measured yet",
    // so a caller that compares the report with a floor can't take the voice for silent during the
    // fade-in.
    EXPECT_EQ (shaper.process (0, 1.0f, x.data(), 200, decayShaperRate, alpha),
               std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ (x[0], 0.25f); // frame 0 is wholly dry
    shaper.advance (200, decayShaperRate);
    std::vector<float> y (40, 0.25f);
    // These 40 frames bring the count to exactly 240, and the call that reaches the end of the
    // fade-in already gives a finite power.
    EXPECT_LT (shaper.process (0, 1.0f, y.data(), 40, decayShaperRate, alpha),
               std::numeric_limits<float>::infinity());
}

TEST (DecayShaperTest, BandAboveItsTargetIsLoweredAndOneBelowKeepsItsRampGain)
{
    DecayModel model;
    model.slope = { -60.0f, -60.0f, -60.0f, -60.0f }; // dB per second once the ramp is over
    model.rampSeconds = 0.001f;
    auto shaper = bandedShaper (&model);
    shaper.frames = 10000; // past the fade-in
    shaper.time = 1.0f;    // one second in: the target is 60 dB down
    auto loud = tone (4800, 200.0);
    const auto dry = loud;
    // A 200 Hz tone lies under the first split at 500 Hz, so the lowest band carries nearly all of
    // it and gain[0] is the one to look at.
    shaper.process (0, 1.0f, loud.data(), (int)loud.size(), decayShaperRate, alpha);
    EXPECT_LT (shaper.channels[0].gain[0], 0.1f);
    // A hundredth of the energy is 20 dB down, the same bound as the gain of 0.1 above. It is well
    // short of the 60 dB target, and the first 50 ms are left out while the gain comes down.
    EXPECT_LT (energy (loud, 2400), 0.01 * energy (dry, 2400));

    DecayModel flat;
    flat.slope = { 20.0f, 20.0f, 20.0f, 20.0f }; // a target above anything measured
    flat.rampSeconds = 0.001f;
    auto quiet = bandedShaper (&flat);
    quiet.frames = 10000;
    quiet.time = 1.0f;
    quiet.rampGain = { 0.5f, 0.5f, 0.5f, 0.5f };
    auto x = tone (960, 200.0);
    quiet.process (0, 1.0f, x.data(), (int)x.size(), decayShaperRate, alpha);
    // The target only ever lowers a band here: with one 20 dB up, the gain stays at the ramp's 0.5
    // and is not raised towards it.
    EXPECT_FLOAT_EQ (quiet.channels[0].gain[0], 0.5f);
}
TEST (DecayShaperTest, BroadbandModeScalesByTheRampAndTracksOneChannelsPowerFrameByFrame)
{
    DecayShaper shaper;
    shaper.banded = 0;
    shaper.trackedChannel = 1;
    // The zero weight takes the fourth band out of the gain, though its ramp still steps. The
    // weights sum to 3.5.
    shaper.weights = { 1.0f, 2.0f, 0.5f, 0.0f };
    shaper.rampGain = { 1.0f, 0.9f, 0.8f, 0.7f };
    shaper.rampStep = { -0.01f, -0.02f, 0.0f, -0.03f };
    // 333 frames make ten whole blocks and one of 13 frames, so the ramp moves in the first five
    // blocks and holds in the other six.
    shaper.rampSteps = 5;
    shaper.broadPower = 0.125f;
    const int frames = 333; // a partial 32-frame block at the end
    const auto x = tone (frames, 300.0);
    // Channel 0 steps the ramp; channel 1 is tracked; the plain form steps, weighs and smooths
    // frame by frame in the same order.
    auto rampGain = shaper.rampGain;
    auto rampSteps = shaper.rampSteps;
    float power = shaper.broadPower;
    std::vector<float> expected0 = x, expected1 = x;
    for (int start = 0; start < frames; start += DecayShaper::blockFrames)
    {
        // The step comes before the gain is worked out, so the first block already has the stepped
        // values.
        if (rampSteps > 0)
        {
            for (int i = 0; i < 4; ++i)
                rampGain[(std::size_t) i] += shaper.rampStep[(std::size_t) i];
            --rampSteps;
        }
        float weighted = 0.0f, total = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            weighted += shaper.weights[(std::size_t) i] * rampGain[(std::size_t) i] * rampGain[(std::size_t) i];
            total += shaper.weights[(std::size_t) i];
        }
        // First block: the ramp gains become 0.99, 0.88, 0.8 and 0.67, weighted power is 0.9801 +
        // 1.5488 + 0.32 + 0 = 2.8489, and the gain is sqrt (2.8489 / 3.5), about 0.902.
        const float gain = std::sqrt (weighted / total);
        for (int k = start; k < std::min (frames, start + DecayShaper::blockFrames); ++k)
        {
            expected0[(std::size_t) k] *= gain;
            // Power follows the input before the gain is applied; measuring the scaled samples
            // would give another figure.
            power += (x[(std::size_t) k] * x[(std::size_t) k] - power) * alpha;
            expected1[(std::size_t) k] *= gain;
        }
    }
    auto y0 = x, y1 = x;
    // Channel 0 first, as a voice renders its stems; both see the ramp after each block's step.
    for (int start = 0; start < frames; start += DecayShaper::blockFrames)
    {
        // One block per call keeps the channels in step: were channel 0 to take all 333 frames
        // first, channel 1 would start with the ramp already at its end.
        const int n = std::min (DecayShaper::blockFrames, frames - start);
        EXPECT_EQ (shaper.process (0, 1.0f, y0.data() + start, n, decayShaperRate, alpha),
                   std::numeric_limits<float>::infinity());
        shaper.process (1, 1.0f, y1.data() + start, n, decayShaperRate, alpha);
    }
    EXPECT_EQ (y0, expected0);
    EXPECT_EQ (y1, expected1);
    // Only the tracked channel may move this power; had channel 0 fed it as well, it would differ
    // from the plain loop's.
    EXPECT_EQ (shaper.broadPower, power);
    EXPECT_EQ (shaper.rampGain, rampGain);
}

// A hi-hat's shaper (no model, ramp at rest) shaping its channels together equals, to the bit, the
// channels shaped one after another: samples, reports and every state, over consecutive calls that
// cross the end of the 5 ms fade-in, for every channel count, ramp gains off unity and a dry gain.
TEST (DecayShaperTest, ChannelsShapedTogetherEqualChannelsShapedOneByOne)
{
    const struct
    {
        // `call` is the frames per call. The fade-in ends at frame 240: inside the first call at
        // 512, inside a later one at 100 and 77, one frame into the second at 239, and on a call
        // boundary at 1.
        int channels, frames, call;
        std::array<float, 4> ramp;
        float dryGain;
    } cases[] = { { 1, 600, 512, { 1.0f, 1.0f, 1.0f, 1.0f }, 1.0f },
                  { 3, 700, 100, { 0.5f, 1.0f, 0.25f, 2.0f }, 1.0f },
                  { 6, 1000, 77, { 1.0f, 1.0f, 1.0f, 1.0f }, 0.7f },
                  { 8, 520, 239, { 0.9f, 0.8f, 1.1f, 1.0f }, 1.0f },
                  { 5, 300, 1, { 1.0f, 0.5f, 1.0f, 0.5f }, 1.0f } };
    for (const auto& t : cases)
    {
        DecayShaper together, single;
        for (auto* s : { &together, &single })
        {
            s->rampGain = t.ramp;
            s->dryGain = t.dryGain;
            for (int c = 0; c < t.channels; ++c)
            {
                const float shift = 1.0f + 0.1f * (float) c; // each channel splits at its own points
                const float splits[] = { 500.0f * shift, 2000.0f * shift, 8000.0f * shift };
                s->channels[(std::size_t) c].crossover.prepare (splits, 3, decayShaperRate);
            }
        }
        std::vector<std::vector<float>> a, b;
        for (int c = 0; c < t.channels; ++c)
        {
            auto x = tone (t.frames, 150.0 + 1234.5 * c);
            // Adds a repeatable sawtooth-like scatter between -1 and 1, different for each
            // channel, so that all bands carry signal and swapped channels would show.
            for (std::size_t i = 0; i < x.size(); ++i)
                x[i] += 0.001f * (float) ((i * 7919u + (std::size_t) c * 104729u) % 2001u) - 1.0f;
            a.push_back (x);
            b.push_back (x);
        }
        for (int start = 0; start < t.frames; start += t.call)
        {
            const int n = std::min (t.call, t.frames - start);
            std::vector<int> channelOf;
            std::vector<float*> buffers;
            std::vector<float> reports ((std::size_t) t.channels);
            for (int c = 0; c < t.channels; ++c)
            {
                channelOf.push_back (c);
                buffers.push_back (a[(std::size_t) c].data() + start);
            }
            // A refusal must stop the test here, since it would leave the buffers unshaped.
            ASSERT_TRUE (together.processTogether (channelOf.data(), buffers.data(), t.channels, n, decayShaperRate, alpha, reports.data()));
            for (int c = 0; c < t.channels; ++c)
            {
                const float report = single.process (c, 1.0f, b[(std::size_t) c].data() + start, n, decayShaperRate, alpha);
                ASSERT_EQ (reports[(std::size_t) c], report) << t.channels << " channels, channel " << c << " at " << start;
            }
            // Once per call, after the last channel: the fade-in position is shared, and advancing
            // between channels would put the later ones further into it.
            together.advance (n, decayShaperRate);
            single.advance (n, decayShaperRate);
        }
        for (int c = 0; c < t.channels; ++c)
        {
            ASSERT_EQ (a[(std::size_t) c], b[(std::size_t) c]) << t.channels << " channels, channel " << c;
            const auto& x = together.channels[(std::size_t) c];
            const auto& y = single.channels[(std::size_t) c];
            // States are compared too, as a difference there might reach the samples only in a
            // later call.
            EXPECT_EQ (x.power, y.power);
            EXPECT_EQ (x.gain, y.gain);
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_EQ (x.crossover.splits[k].state, y.crossover.splits[k].state);
            for (std::size_t k = 0; k < 2; ++k)
                for (std::size_t j = 0; j < x.crossover.allpasses[k].size(); ++j)
                    EXPECT_EQ (x.crossover.allpasses[k][j].state, y.crossover.allpasses[k][j].state);
        }
    }
}

// Where gains move block by block (a model, a stepping ramp), a channel lacks three split points or
// a channel is named twice, shaping together declines and leaves samples and states alone.
TEST (DecayShaperTest, ShapingTogetherDeclinesWhatItCannotTakeAndTouchesNothing)
{
    DecayModel model;
    const struct
    {
        const char* what;
        // Each case breaks a single condition, so each refusal is tested by itself.
        bool withModel, stepping, twoSplits, twice;
    } cases[] = { { "a model", true, false, false, false },
                  { "a stepping ramp", false, true, false, false },
                  { "two split points", false, false, true, false },
                  { "a channel twice", false, false, false, true } };
    for (const auto& t : cases)
    {
        DecayShaper shaper;
        shaper.model = t.withModel ? &model : nullptr;
        shaper.rampSteps = t.stepping ? 3 : 0;
        shaper.rampStep = { 0.1f, 0.1f, 0.1f, 0.1f };
        const float splits[] = { 500.0f, 2000.0f, 8000.0f };
        shaper.channels[0].crossover.prepare (splits, 3, decayShaperRate);
        // The short crossover is on the second channel: the check has to cover the whole list
        // before the first channel is shaped.
        shaper.channels[1].crossover.prepare (splits, t.twoSplits ? 2 : 3, decayShaperRate);
        auto x0 = tone (64, 300.0), x1 = tone (64, 900.0);
        const auto dry0 = x0, dry1 = x1;
        // One channel has one set of filter states, which cannot follow two buffers at once.
        const int channelOf[] = { 0, t.twice ? 0 : 1 };
        float* buffers[] = { x0.data(), x1.data() };
        float reports[2] = {};
        EXPECT_FALSE (shaper.processTogether (channelOf, buffers, 2, 64, decayShaperRate, alpha, reports)) << t.what;
        EXPECT_EQ (x0, dry0) << t.what;
        EXPECT_EQ (x1, dry1) << t.what;
        EXPECT_EQ (shaper.channels[0].crossover.splits[0].state, (decltype (shaper.channels[0].crossover.splits[0].state) {})) << t.what;
        // A refused call uses up no ramp step, so the same frames can still be shaped channel by
        // channel with `process`.
        EXPECT_EQ (shaper.rampSteps, t.stepping ? 3 : 0) << t.what;
    }
}
} // namespace
} // namespace halvek::sampler
