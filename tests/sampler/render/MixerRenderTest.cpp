// The mixer render on the generated kit: bus sends before and after the fader, piece sends, and
// the alignment of bus outputs to a return's latency.
#include "fx/module/GainModule.h"
#include "tests/sampler/render/RenderFixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace halvek::sampler::testing
{
namespace
{
constexpr float stems = 2.0f;
constexpr int returnLeft = 6; // buses close and oh, then the master pair, then the return

int onsetFrom (const std::vector<float>& master, int from)
{
    for (std::size_t f = (std::size_t) from; f < master.size(); ++f)
        if (master[f] != 0.0f)
            return (int) f;
    return -1;
}

class MixerRenderTest : public halvek::test::IsolatedTest
{
protected:
    static void apply (RenderKit& kit)
    {
        kit.engine->readMixSnapshot();
        kit.engine->applyTargets (BlockInstruction { 1, 0, false, 0, 0 }, true);
    }
};

TEST_F (MixerRenderTest, PreFaderSendFeedsTheReturnWhenTheFaderIsDownAndPostFaderDoesNot)
{
    for (const bool pre : { true, false })
    {
        RenderKit kit (env);
        auto& mix = kit.engine->mixState;
        mix.busSendDb[1].store (0.0f); // "oh" to "verb"
        mix.busSendPre[1].store (pre ? 1 : 0);
        mix.busVolumeDb[1].store (-std::numeric_limits<float>::infinity());
        apply (kit);
        kit.render (512, { noteOn (0, RenderKit::kickNote, 30) });
        const float v = takeLevel (0, 0);
        EXPECT_FLOAT_EQ (kit.outputs[(std::size_t) returnLeft][100], pre ? v : 0.0f) << (pre ? "pre" : "post");
        EXPECT_FLOAT_EQ (kit.master[100], v + (pre ? v : 0.0f)); // the close bus, and the return
    }
}

TEST_F (MixerRenderTest, PieceSendReachesTheReturnBesideTheBuses)
{
    RenderKit kit (env);
    kit.engine->mixState.pieceSendDb[0].store (-6.0206f); // kick to "verb" at one half
    apply (kit);
    kit.render (512, { noteOn (0, RenderKit::kickNote, 30) });
    const float v = takeLevel (0, 0);
    EXPECT_NEAR (kit.outputs[(std::size_t) returnLeft][100], 0.5f * stems * v, 1e-5);
    EXPECT_NEAR (kit.master[100], stems * v + 0.5f * stems * v, 1e-5);
}

TEST_F (MixerRenderTest, ReturnLatencyDelaysTheBusOutputsButNotTheirSends)
{
    RenderKit kit (env);
    kit.engine->mixState.busSendDb[1].store (0.0f);
    kit.engine->mixState.busSendPre[1].store (1);
    apply (kit);
    fx::GainModule module (1.0f, 48);
    auto next = std::make_unique<EngineTables> ((int) (kit.kit.buses.size() + kit.kit.returns.size() + 1));
    next->chains[kit.kit.buses.size()][0] = &module; // the return's row
    next->chainLengths[kit.kit.buses.size()] = 1;
    kit.engine->publishTables (std::move (next), {});
    kit.render (512, { noteOn (100, RenderKit::kickNote, 30) });
    EXPECT_EQ (kit.engine->liveTables->maxReturnLatency, 48);
    const auto& closeBus = kit.outputs[0];
    EXPECT_EQ (closeBus[147], 0.0f);
    EXPECT_FLOAT_EQ (closeBus[148], takeLevel (0, 0));
    EXPECT_EQ (onsetFrom (kit.master, 0), 148); // the return's own latency brings its send in line
}
} // namespace
} // namespace halvek::sampler::testing
