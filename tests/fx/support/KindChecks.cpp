// The shared pieces of the insert kinds' checks.
#include "tests/fx/support/KindChecks.h"

#include "tests/support/alloc/AllocationCounter.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace halvek::fx::test
{
// Returns two copies of the signal that differ only inside the bursts, where one holds zeros and
// the other the bad values. The signal needs two channels and enough frames for every burst, at
// least 60003 and 30000 + maxBlock, since nothing is checked here.
Bursts withBadSampleBursts (const Signals& clean, int maxBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float denormal = std::numeric_limits<float>::denorm_min() * 77.0f;
    const struct
    {
        int channel, from, count;
        float value;
    } bursts[] = {{0, 1000, 1, nan},         {1, 5000, 1, -inf},        {0, 20000, maxBlock, inf},
                  {1, 30000, maxBlock, nan}, {0, 40000, 300, denormal}, {0, 60000, 3, -denormal}};
    Bursts result{clean, clean};
    for (const auto& b : bursts)
        for (int i = b.from; i < b.from + b.count; ++i)
        {
            result.zeroed[(std::size_t)b.channel][(std::size_t)i] = 0.0f;
            result.poisoned[(std::size_t)b.channel][(std::size_t)i] = b.value;
        }
    return result;
}

// Test names may hold only letters, digits and underscores. Different names can become equal:
// "a-b" and "a b" both give "a_b". The cast is needed because isalnum is undefined for negative
// char values.
std::string testNameOf (std::string name)
{
    for (auto& ch : name)
        if (!std::isalnum ((unsigned char)ch))
            ch = '_';
    return name;
}

AudioRun runBesideEdits (const std::vector<float>& defaults, float zeroScale, const std::function<void (int, float)>& edit,
                         const std::function<void (float*, float*, int)>& process)
{
    std::atomic<bool> done{false};
    std::atomic<int> edits{0};
    std::thread message (
        [&]
        {
            std::mt19937 random (17);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            while (!done.load())
            {
                // The product can round up to the size itself, and the remainder then brings it
                // back to 0. The defaults must not be empty.
                const int index = (int)(unit (random) * (float)defaults.size()) % (int)defaults.size();
                const float base = defaults[(std::size_t)index];
                // A default of 4 is edited to values from 0 to 8. Scaling a default of 0 would
                // leave it at 0, so zeroScale sets its range instead.
                edit (index, base == 0.0f ? zeroScale * unit (random) : base * 2.0f * unit (random));
                edits.fetch_add (1);
            }
        });

    std::vector<float> left (256), right (256);
    AudioRun run;
    {
        halvek::test::AllocationCounter counter;
        counter.arm();
        // Runs at least 300 blocks, and longer if the other thread has not yet made 50 edits.
        for (int block = 0; block < 300 || edits.load() < 50; ++block)
        {
            for (int i = 0; i < 256; ++i)
                left[(std::size_t)i] = right[(std::size_t)i] = 0.8f * std::sin (0.03f * (float)(block * 256 + i));
            process (left.data(), right.data(), 256);
            for (float v : left)
                run.finite = run.finite && std::isfinite (v);
        }
        counter.disarm();
        run.allocations = counter.counted().total();
    }
    done.store (true);
    message.join();
    return run;
}
} // namespace halvek::fx::test
