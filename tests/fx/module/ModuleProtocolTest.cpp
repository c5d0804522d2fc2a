// The block protocol of insert modules with the test gain module and the empty slot: what the
// module sees in its block, when the jump survives, and what bypass does to the signal.
#include "fx/module/EmptySlot.h"
#include "fx/module/GainModule.h"
#include "fx/module/RunModule.h"
#include "tests/support/alloc/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace halvek::fx
{
namespace
{
// Records the ramp mode each process() call saw.
struct RecordingModule : GainModule
{
    // Notes the mode before the base class processes the block. Since only process() records, seen
    // also tells whether the module was processed at all.
    void process (float* left, float* right, std::int32_t frames) noexcept override
    {
        // Calls beyond the eight slots are not recorded, and seen stays at 8.
        if (seen < (int)modes.size())
            modes[(std::size_t)seen++] = rampMode;
        GainModule::process (left, right, frames);
    }
    std::array<int, 8> modes{};
    int seen = 0;
};

struct Block
{
    std::vector<float> left, right;
    // Consecutive values make a shift by a single frame visible, and the negated right channel
    // shows a swap of the two sides.
    explicit Block (int frames, float first = 0.0f) : left ((std::size_t)frames), right ((std::size_t)frames)
    {
        for (int i = 0; i < frames; ++i)
        {
            left[(std::size_t)i] = first + (float)i;
            right[(std::size_t)i] = -(first + (float)i);
        }
    }
    int frames() const { return (int)left.size(); }
};

void run (Module& module, const BlockContext& context, Block& block)
{
    runModule (module, context, block.left.data(), block.right.data(), block.frames());
}

TEST (ModuleProtocol, AConstructedModuleHasTheFreshBaseState)
{
    // An EmptySlot adds nothing of its own to these values, so the test reads the defaults each
    // module starts from. jumpNext starts true, which is what makes the first block jump.
    const EmptySlot module;
    EXPECT_EQ (module.rampMode, 0);
    EXPECT_EQ (module.rampLength, 0);
    EXPECT_FALSE (module.freeze);
    EXPECT_EQ (module.reserved, (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_TRUE (module.jumpNext);
    EXPECT_FALSE (module.bypassed);
    EXPECT_EQ (module.latencyEpoch.load(), 0);
    EXPECT_EQ (module.latencySamples(), 0);
    EXPECT_EQ (module.maxLatencySamples(), 0);
    EXPECT_EQ (module.meterValue (0), 0.0f);
    EXPECT_EQ (module.meterBuffer (0), nullptr);
    EXPECT_EQ (module.gainReductionDb (-10.0f), 0.0f);
}

TEST (ModuleProtocol, MaxLatencyFollowsLatencyWhenNotOverridden)
{
    const GainModule module (1.0f, 37);
    EXPECT_EQ (module.maxLatencySamples(), 37);
}

TEST (ModuleProtocol, TheFirstBlockAfterConstructionPrepareOrResetJumps)
{
    RecordingModule module;
    const BlockContext smooth{0, 0, false, {}};
    Block block (16);

    run (module, smooth, block); // after construction
    run (module, smooth, block);
    module.jumpNext = true; // whoever prepares sets it first
    module.prepare (48000.0, 16);
    run (module, smooth, block);
    run (module, smooth, block);
    module.jumpNext = true;
    module.reset();
    run (module, {2, 480, false, {}}, block); // even a ramp request jumps
    run (module, {2, 480, false, {}}, block);

    // Mode 1 is the jump, 0 leaves smoothing to the module and 2 is the requested ramp. Each pair
    // of blocks shows one jump followed by the mode asked for, so the last pair reads 1 and then
    // 2.
    EXPECT_EQ (module.seen, 6);
    EXPECT_EQ ((std::vector<int> (module.modes.begin(), module.modes.begin() + 6)),
               (std::vector<int>{1, 0, 1, 0, 1, 2}));
    EXPECT_FALSE (module.jumpNext);
}

TEST (ModuleProtocol, TheContextIsCopiedIntoTheModule)
{
    GainModule module;
    // Without this the first block would jump and rampMode would read 1 instead of the 2 passed
    // in.
    module.jumpNext = false;
    Block block (8);
    run (module, {2, 960, false, {7, -3}}, block);
    EXPECT_EQ (module.rampMode, 2);
    EXPECT_EQ (module.rampLength, 960);
    EXPECT_FALSE (module.freeze);
    EXPECT_EQ (module.reserved, (std::array<std::int32_t, 2>{7, -3}));
}

TEST (ModuleProtocol, AFrozenBlockKeepsTheJumpForTheNextBlock)
{
    RecordingModule module;
    Block block (8);
    // A frozen block is processed with the jump mode but does not use the jump up. Both frozen
    // blocks and the first unfrozen one therefore see mode 1, and only the fourth block sees 0.
    run (module, {0, 0, true, {}}, block);
    EXPECT_TRUE (module.jumpNext);
    EXPECT_TRUE (module.freeze);
    run (module, {0, 0, true, {}}, block);
    run (module, {0, 0, false, {}}, block);
    EXPECT_FALSE (module.jumpNext);
    run (module, {0, 0, false, {}}, block);
    EXPECT_EQ ((std::vector<int> (module.modes.begin(), module.modes.begin() + 4)),
               (std::vector<int>{1, 1, 1, 0}));
}

TEST (ModuleProtocol, ABypassedModuleOnlyRunsItsBypassPath)
{
    RecordingModule module;
    module.bypassed = true;
    Block block (8);
    run (module, {2, 100, true, {1, 2}}, block);
    // process() was not called and the context was not copied either: rampLength stays 0 although
    // the block asked for 100, and freeze stays false.
    EXPECT_EQ (module.seen, 0);
    EXPECT_TRUE (module.jumpNext); // the jump waits for the first processed block
    EXPECT_EQ (module.rampLength, 0);
    EXPECT_FALSE (module.freeze);
}

TEST (ModuleProtocol, ABypassedKindWithLatencyDelaysByExactlyItsLatency)
{
    constexpr int latency = 37;
    GainModule module (0.5f, latency); // the gain must not apply while bypassed
    module.bypassed = true;
    std::vector<float> inLeft, outLeft, inRight, outRight;
    int done = 0;
    // The sizes lie below, at and just above the latency of 37, plus far shorter and longer ones,
    // so the delay has to carry its contents across block borders of each sort.
    for (const int frames : {1, 64, 5, 36, 37, 38, 200})
    {
        // Starting at done + 1 continues one ramp 1, 2, 3 and so on over all blocks. No input
        // sample is 0, so the 37 leading zeros can't be mistaken for signal.
        Block block (frames, (float)done + 1.0f);
        inLeft.insert (inLeft.end(), block.left.begin(), block.left.end());
        inRight.insert (inRight.end(), block.right.begin(), block.right.end());
        run (module, {}, block);
        outLeft.insert (outLeft.end(), block.left.begin(), block.left.end());
        outRight.insert (outRight.end(), block.right.begin(), block.right.end());
        done += frames;
    }
    for (int i = 0; i < done; ++i)
    {
        // Silence for the first 37 frames, then the input unscaled: a gain of 0.5 applied by
        // mistake would halve these values.
        const float left = i < latency ? 0.0f : inLeft[(std::size_t) (i - latency)];
        const float right = i < latency ? 0.0f : inRight[(std::size_t) (i - latency)];
        ASSERT_EQ (outLeft[(std::size_t)i], left) << "frame " << i;
        ASSERT_EQ (outRight[(std::size_t)i], right) << "frame " << i;
    }
}

TEST (ModuleProtocol, EmptySlotLeavesTheBlockBitIdenticalBypassedOrNot)
{
    // Values that arithmetic or a flush to zero would alter: a negative zero, a denormal, infinity
    // and, added below, a NaN.
    std::vector<float> left{1.0f, -0.0f, 1e-42f, std::numeric_limits<float>::infinity(), 0.25f};
    left.push_back (std::numeric_limits<float>::quiet_NaN());
    std::vector<float> right (left.rbegin(), left.rend());
    const auto originalLeft = left, originalRight = right;
    for (const bool bypassed : {true, false})
    {
        EmptySlot module;
        module.prepare (44100.0, 512);
        module.bypassed = bypassed;
        runModule (module, {1, 0, false, {}}, left.data(), right.data(), (int)left.size());
        // Compared as bytes, because == calls -0.0 and 0.0 equal and a NaN unequal to itself.
        EXPECT_EQ (std::memcmp (left.data(), originalLeft.data(), left.size() * sizeof (float)), 0);
        EXPECT_EQ (std::memcmp (right.data(), originalRight.data(), right.size() * sizeof (float)), 0);
    }
}

TEST (ModuleProtocol, MonoRunsOnlyWhereTheKindProcessesMono)
{
    std::vector<float> mono{1.0f, 2.0f};
    GainModule stereoOnly (2.0f, 0, false);
    // The refusal returns false and leaves both the samples and the pending jump alone, so the
    // caller can still run the block in stereo.
    EXPECT_FALSE (runModuleMono (stereoOnly, {}, mono.data(), 2));
    EXPECT_TRUE (stereoOnly.jumpNext);
    EXPECT_EQ (mono, (std::vector<float>{1.0f, 2.0f}));

    GainModule monoCapable (2.0f, 0, true);
    EXPECT_TRUE (runModuleMono (monoCapable, {}, mono.data(), 2));
    // A mono block uses up the jump just as a stereo block does.
    EXPECT_FALSE (monoCapable.jumpNext);
    EXPECT_EQ (monoCapable.rampMode, 1);
    EXPECT_EQ (mono, (std::vector<float>{2.0f, 4.0f}));

    monoCapable.bypassed = true; // bypass runs on the stereo pair
    EXPECT_FALSE (runModuleMono (monoCapable, {}, mono.data(), 2));
}

TEST (ModuleProtocol, RunningABlockAllocatesNothing)
{
    GainModule module (0.5f, 16);
    EmptySlot empty;
    // Built before the counted section, so that its vectors do not add to the count.
    Block block (256);
    const auto counted = test::countAllocations (
        [&]
        {
            run (module, {2, 64, false, {}}, block);
            run (empty, {}, block);
            module.bypassed = true;
            run (module, {}, block);
            // The module is still bypassed here, so this covers the path on which runModuleMono()
            // declines.
            runModuleMono (module, {}, block.left.data(), block.frames());
        });
    EXPECT_EQ (counted.total(), 0);
}
} // namespace
} // namespace halvek::fx
