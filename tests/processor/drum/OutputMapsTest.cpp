// Output assignment: kit buses reach their own stereo pair or mono output and leave the master;
// output numbers that do not exist leave the bus in the master and never spill into another
// output's channel.
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
TEST_F (DrumProcessorTest, KitBusesReachTheirOutputOrStayInTheMaster)
{
    // The kit's bus 0 "close" is mono, bus 1 "oh" stereo; a soft kick puts one stem on each.
    const float stem = sampler::testing::takeLevel (0, 0);
    struct Case
    {
        const char* what;
        int closeOutput;
        std::array<float, 3> expected; // host channels 0 (master left), 2 (pair 2 left) and 4 (mono)
    };
    const Case cases[] = {
        { "unrouted", 0, { 2 * stem, 0, 0 } },
        { "second stereo pair", 2, { stem, stem, 0 } },
        { "mono output", 3, { stem, 0, stem } },
        { "output number past the last output", 4, { 2 * stem, 0, 0 } },
        { "output number far past the last", 40, { 2 * stem, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        // Main pair, a second stereo pair and one mono output: host channels 0-1, 2-3 and 4.
        auto processor = makeProcessor (512, RenderKit::rate, 2, 1);
        ASSERT_EQ (processor->getTotalNumOutputChannels(), 5);
        processor->outputs.stereoOutputs = 2;
        processor->outputs.monoOutputs = 1;
        processor->outputs.busOutputNumbers[0] = c.closeOutput;
        publish (*processor);
        const auto out = run (*processor, 1024, 512, { noteOn (100, RenderKit::kickNote, 30) });
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (out[2 * i][600], c.expected[i], 1e-6f) << c.what << ", channel " << 2 * i;
        if (c.closeOutput != 2)
        {
            EXPECT_EQ (out[3][600], 0.0f) << c.what;
        }
    }
}

TEST_F (DrumProcessorTest, MasterPairOnADisabledOutputFallsBackToTheFirstChannels)
{
    auto processor = makeProcessor (512, RenderKit::rate, 2, 0, false);
    processor->outputs.stereoOutputs = 2;
    processor->outputs.mainBus = 1;
    publish (*processor);
    const auto out = run (*processor, 1024, 512, { noteOn (100, RenderKit::kickNote, 30) });
    EXPECT_FLOAT_EQ (out[0][600], kickLevel (0, 0));
}
} // namespace
} // namespace halvek::drums::testing
