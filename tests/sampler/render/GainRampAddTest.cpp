// The stem routing's gain-ramp loop: the vectorised form adds the plain loop's floats bit for bit
// into stereo and mono buses, with and without a lane, at every length and alignment, with both
// sides one buffer, and writes nothing past the run; the plain loop against values worked out by
// hand.
#include "sampler/render/GainRampAdd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace halvek::sampler
{
namespace
{
TEST (GainRampAddTest, VectorisedFormAddsThePlainLoopsFloats)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    const auto noise = [&] (std::size_t n)
    {
        std::vector<float> v (n);
        for (auto& x : v)
            x = value (random);
        return v;
    };
    constexpr int longest = 520, spare = 8;
    const auto a = noise (longest + spare), b = noise (longest + spare), lane = noise (longest + spare);
    const auto bus = noise (2 * (longest + spare));
    for (const bool stereo : {true, false})
        for (const bool withLane : {true, false})
            for (const bool oneBuffer : {true, false})
                for (const int offset : {0, 1, 3})
                    for (int n = 0; n <= longest; n += n < 40 ? 1 : 97)
                    {
                        auto fast = bus, plain = bus;
                        const float* sideA = a.data() + offset;
                        const float* sideB = oneBuffer ? sideA : b.data() + offset;
                        const float* gains = withLane ? lane.data() + offset : nullptr;
                        const auto at = [&] (std::vector<float>& x, int side)
                        { return x.data() + offset + side * (longest + spare); };
                        addWithGainRamp (sideA, sideB, gains, 0.25f, 0.0017f, 0.8f, at (fast, 0),
                                         stereo ? at (fast, 1) : nullptr, n);
                        addWithGainRampPlain (sideA, sideB, gains, 0.25f, 0.0017f, 0.8f, at (plain, 0),
                                              stereo ? at (plain, 1) : nullptr, n);
                        ASSERT_EQ (std::memcmp (fast.data(), plain.data(), fast.size() * sizeof (float)), 0)
                            << "stereo " << stereo << " lane " << withLane << " one buffer " << oneBuffer
                            << " offset " << offset << " n " << n;
                        ASSERT_EQ (fast[(std::size_t) (offset + n)], bus[(std::size_t) (offset + n)]);
                    }
}

TEST (GainRampAddTest, AHeldRampAddsWhatARunningRampGivesAtStepZero)
{
    // The gain worked out frame by frame as a ramp of step 0 or -0, (first + i x step) x level x
    // lane, for both forms; zeros keep the signs the line gives them.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    constexpr int n = 77;
    std::vector<float> a (n), b (n), lane (n), bus (2 * n);
    for (auto* v : {&a, &b, &lane, &bus})
        for (auto& x : *v)
            x = value (random);
    bus[0] = -0.0f;
    for (const float first : {0.37f, -0.0f})
        for (const float step : {0.0f, -0.0f})
            for (const bool withLane : {true, false})
                for (const bool stereo : {true, false})
                {
                    auto expected = bus;
                    for (int i = 0; i < n; ++i)
                    {
                        float g = (first + (float)i * step) * 0.8f;
                        g = withLane ? g * lane[(std::size_t)i] : g;
                        if (stereo)
                        {
                            expected[(std::size_t)i] += a[(std::size_t)i] * g;
                            expected[(std::size_t) (n + i)] += b[(std::size_t)i] * g;
                        }
                        else
                            expected[(std::size_t)i] +=
                                0.5f * (a[(std::size_t)i] * g + b[(std::size_t)i] * g);
                    }
                    for (const bool wide : {true, false})
                    {
                        auto out = bus;
                        const float* gains = withLane ? lane.data() : nullptr;
                        float* right = stereo ? out.data() + n : nullptr;
                        (wide ? addWithGainRamp : addWithGainRampPlain) (a.data(), b.data(), gains, first,
                                                                         step, 0.8f, out.data(), right, n);
                        EXPECT_EQ (std::memcmp (out.data(), expected.data(), out.size() * sizeof (float)), 0)
                            << "first " << first << " step " << step << " lane " << withLane << " stereo "
                            << stereo << " wide " << wide;
                    }
                }
}

TEST (GainRampAddTest, PlainLoopAddsEachSideTimesTheRampOrTheirMean)
{
    const std::vector<float> a{1.0f, 2.0f, -4.0f}, b{0.5f, -1.0f, 2.0f}, lane{1.0f, 0.5f, 0.25f};
    std::vector<float> left{10.0f, 10.0f, 10.0f}, right{0.0f, 0.0f, 0.0f}, mono{1.0f, 1.0f, 1.0f};
    // Gains (0.5 + i x 0.25) x 2 x lane: 1, 0.75, 0.5.
    addWithGainRampPlain (a.data(), b.data(), lane.data(), 0.5f, 0.25f, 2.0f, left.data(), right.data(), 3);
    EXPECT_EQ (left, (std::vector<float>{11.0f, 11.5f, 8.0f}));
    EXPECT_EQ (right, (std::vector<float>{0.5f, -0.75f, 1.0f}));
    addWithGainRampPlain (a.data(), b.data(), nullptr, 0.5f, 0.25f, 2.0f, mono.data(), nullptr, 3);
    // Gains 1, 1.5, 2; the bus gets the sides' mean.
    EXPECT_EQ (mono, (std::vector<float>{1.75f, 1.75f, -1.0f}));
}
} // namespace
} // namespace halvek::sampler
