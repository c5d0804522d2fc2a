// The mixer's bus fader stage: the vectorised form writes the plain loop's floats bit for bit into
// the output pair and the master, with moving and held ramps, one buffer for both sides, at every
// length and alignment, and nothing past the run; the plain loop against products worked out here.
#include "sampler/render/BusOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace halvek::sampler
{
namespace
{
std::vector<float> noise (std::mt19937& random, std::size_t n)
{
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& x : v)
        x = value (random);
    return v;
}

struct Ramps
{
    float leftStart, leftStep, rightStart, rightStep;
};

// Both ramps moving, one held and one moving, both held (a plain and a negative zero step), and a
// fader at zero that holds.
const Ramps rampCases[] = {
    {0.25f, 0.0017f, 0.9f, -0.0011f},
    {0.6f, 0.0f, 0.4f, 0.003f},
    {0.7f, 0.0f, 1.0f, -0.0f},
    {-0.0f, 0.0f, 0.0f, -0.0f},
};

TEST (BusOutputTest, VectorisedFormWritesThePlainLoopsFloats)
{
    std::mt19937 random (11);
    constexpr int longest = 520, spare = 8;
    const auto a = noise (random, longest + spare), b = noise (random, longest + spare);
    const auto outputs = noise (random, 4 * (longest + spare));
    for (const auto& r : rampCases)
        for (const bool toMaster : {true, false})
            for (const bool oneBuffer : {true, false})
                for (const int offset : {0, 1, 3})
                    for (int n = 0; n <= longest; n += n < 40 ? 1 : 97)
                    {
                        auto fast = outputs, plain = outputs;
                        const float* left = a.data() + offset;
                        const float* right = oneBuffer ? left : b.data() + offset;
                        const auto at = [&] (std::vector<float>& x, int which)
                        { return x.data() + offset + which * (longest + spare); };
                        applyBusFader (left, right, r.leftStart, r.leftStep, r.rightStart, r.rightStep,
                                       at (fast, 0), at (fast, 1), toMaster ? at (fast, 2) : nullptr,
                                       toMaster ? at (fast, 3) : nullptr, n);
                        applyBusFaderPlain (left, right, r.leftStart, r.leftStep, r.rightStart, r.rightStep,
                                            at (plain, 0), at (plain, 1), toMaster ? at (plain, 2) : nullptr,
                                            toMaster ? at (plain, 3) : nullptr, n);
                        ASSERT_EQ (std::memcmp (fast.data(), plain.data(), fast.size() * sizeof (float)), 0)
                            << "ramps " << r.leftStep << " " << r.rightStep << " master " << toMaster
                            << " one buffer " << oneBuffer << " offset " << offset << " n " << n;
                        for (int which = 0; which < 4; ++which)
                        {
                            const auto past = (std::size_t) (offset + n + which * (longest + spare));
                            ASSERT_EQ (fast[past], outputs[past]) << "written past the run";
                        }
                    }
}

TEST (BusOutputTest, OutputsAreTheRampsGainsTimesTheSidesAndTheMasterTheirSum)
{
    // Frame t's gain is start + (t + 1) x step, rounded before it multiplies the side; the master
    // gets each product added once. Zeros keep the signs those products give them.
    std::mt19937 random (13);
    constexpr int n = 77;
    const auto a = noise (random, n), b = noise (random, n);
    auto masterStart = noise (random, 2 * n);
    masterStart[0] = -0.0f;
    for (const auto& r : rampCases)
    {
        std::vector<float> outLeft (n), outRight (n), master = masterStart;
        applyBusFader (a.data(), b.data(), r.leftStart, r.leftStep, r.rightStart, r.rightStep, outLeft.data(),
                       outRight.data(), master.data(), master.data() + n, n);
        for (int t = 0; t < n; ++t)
        {
            volatile float gainLeft = r.leftStart + (float)(t + 1) * r.leftStep;
            volatile float gainRight = r.rightStart + (float)(t + 1) * r.rightStep;
            const float l = gainLeft * a[(std::size_t)t], rt = gainRight * b[(std::size_t)t];
            const float ml = masterStart[(std::size_t)t] + l, mr = masterStart[(std::size_t) (n + t)] + rt;
            ASSERT_EQ (std::memcmp (&outLeft[(std::size_t)t], &l, sizeof (float)), 0) << "frame " << t;
            ASSERT_EQ (std::memcmp (&outRight[(std::size_t)t], &rt, sizeof (float)), 0) << "frame " << t;
            ASSERT_EQ (std::memcmp (&master[(std::size_t)t], &ml, sizeof (float)), 0) << "frame " << t;
            ASSERT_EQ (std::memcmp (&master[(std::size_t) (n + t)], &mr, sizeof (float)), 0) << "frame " << t;
        }
    }
}
} // namespace
} // namespace halvek::sampler
