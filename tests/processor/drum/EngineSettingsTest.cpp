// The engine settings step: velocity curve tables, the pedal curve switch, performance values
// reaching the engine, and nothing moving while a bulk state change is in progress.
#include "processor/drum/VelocityCurves.h"
#include "tests/processor/drum/DrumFixture.h"

namespace halvek::drums::testing
{
namespace
{
std::vector<int> entries (const sampler::TriggerState::Table& table, int from, int to)
{
    return std::vector<int> (table.begin() + from, table.begin() + to);
}

TEST (VelocityCurves, BentCurvesHaveTheirKnownShapes)
{
    const auto flat = bentVelocityCurve (0);
    EXPECT_EQ (entries (flat, 0, 6), (std::vector<int> { 1, 1, 1, 2, 3, 4 }));
    EXPECT_EQ (entries (flat, 125, 128), (std::vector<int> { 124, 125, 127 }));

    const auto up = bentVelocityCurve (50);
    EXPECT_EQ (entries (up, 0, 6), (std::vector<int> { 1, 1, 7, 13, 19, 25 }));
    for (int v = 85; v < 128; ++v)
        EXPECT_EQ (up[(std::size_t) v], 127) << v;

    const auto down = bentVelocityCurve (-50);
    for (int v = 0; v <= 32; ++v)
        EXPECT_EQ (down[(std::size_t) v], 1) << v;
    EXPECT_EQ (entries (down, 120, 128), (std::vector<int> { 90, 94, 99, 104, 109, 115, 120, 127 }));
    EXPECT_EQ (bentVelocityCurve (500), up);
}

TEST (VelocityCurves, UnknownNamesAreIgnoredAndResetGivesTheIdentity)
{
    sampler::TriggerState state;
    state.internCurve ("x_20");
    EXPECT_FALSE (setCurve (state, "nothing", 10));
    EXPECT_TRUE (setCurve (state, "x_20", 50));
    EXPECT_EQ (state.curves[0][2], 7);
    EXPECT_TRUE (resetCurve (state, "x_20"));
    for (int v = 0; v < 128; ++v)
        ASSERT_EQ (state.curves[0][(std::size_t) v], v);
}

TEST_F (DrumProcessorTest, PerformanceValuesAndQualitiesReachTheEngine)
{
    auto processor = makeProcessor (512);
    publish (*processor);
    auto& params = processor->parameters;
    params.doubleKick->setValueNotifyingHost (1.0f);
    params.humanize->setValueNotifyingHost (1.0f);
    params.pedalCurveOn->setValueNotifyingHost (1.0f);
    params.pedalCurve->setValueNotifyingHost (params.pedalCurve->convertTo0to1 (50.0f));
    processor->hihatController = 11;
    processor->offlineQuality = DrumProcessor::qualityLevel (2);
    processor->grooves.tempoSetting = 97.0f;
    run (*processor, 512, 512);

    const auto& engine = *kits.back()->engine;
    const auto& triggers = engine.triggerState;
    EXPECT_EQ (triggers.doubleKick.load(), 1);
    EXPECT_EQ (triggers.humanize.load(), 1);
    EXPECT_EQ (triggers.pedalController.load(), 11);
    EXPECT_EQ (triggers.pedalCurve.load(), 50);
    EXPECT_EQ (triggers.tempo.load(), 97.0f);
    EXPECT_EQ (engine.qualities[1].load(), 1);
    EXPECT_EQ (engine.offline.load(), 1);
    EXPECT_EQ (engine.ruleMode.load(), 1);

    params.pedalCurveOn->setValueNotifyingHost (0.0f);
    run (*processor, 512, 512);
    EXPECT_EQ (triggers.pedalCurve.load(), 0);
}

TEST_F (DrumProcessorTest, OutputLevelHoldsWhileABulkChangeIsInProgress)
{
    auto processor = makeProcessor (512);
    publish (*processor);
    const std::vector<HostEvent> kick { noteOn (0, RenderKit::kickNote, 30) };
    run (*processor, 512, 512);

    processor->changesInProgress = 1;
    processor->parameters.output->setValueNotifyingHost (processor->parameters.output->convertTo0to1 (-60.0f));
    auto out = run (*processor, 512, 512, kick);
    EXPECT_FLOAT_EQ (out[0][100], kickLevel (0, 0));

    // The change ends while audio runs: the next block ramps to silence over 20 ms.
    processor->changesInProgress = 0;
    processor->softChanges += 1;
    out = run (*processor, 2048, 512);
    EXPECT_LT (out[0][500], kickLevel (0, 0));
    EXPECT_GT (out[0][500], 0.0f);
    EXPECT_EQ (out[0][2000], 0.0f);
}
} // namespace
} // namespace halvek::drums::testing
