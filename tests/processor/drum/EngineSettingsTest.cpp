// The engine settings step: velocity curve tables, the pedal curve switch, performance values
// reaching the engine, the interpolation tables of the quality in play built off the audio thread
// and a quality change while playing, and nothing moving while a bulk state change is in progress.
#include "processor/drum/VelocityCurves.h"
#include "sampler/engine/SincTable.h"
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
    processor->state_.bounceQuality.set (2);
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

// The kit's 48 kHz samples played at 44.1 kHz: every voice reads them through the interpolation
// tables of the quality it starts at. The fixture's processors run offline, so the "bounceQuality"
// setting is the one that plays (setting 1 the cubic weights, 3 the widest tables).
constexpr double convertingRate = 44100.0;

// A process of its own, so that no interpolation table is built before the processor: it builds
// those of the quality its mode plays at, and another quality's only when a change puts it in play.
TEST_F (DrumProcessorTest, TheProcessorBuildsOnlyTheTablesOfTheQualityItPlaysAt)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            const auto built = [] (int setting)
            { return sampler::sincTableSetBuilt (DrumProcessor::qualityLevel (setting)); };
            bool fine = !built (1) && !built (2) && !built (3);
            auto processor = makeProcessor (512, convertingRate); // offline, at "bounceQuality" 3
            publish (*processor, convertingRate);
            run (*processor, 2048, 512, {noteOn (0, RenderKit::kickNote, 100)});
            fine = fine && built (3) && !built (2) && !built (1);
            processor->state_.playQuality.set (1); // not in play offline: nothing built
            fine = fine && !built (1) && !built (2);
            processor->setNonRealtime (false); // plays "playQuality" 1 from now on
            fine = fine && built (1) && !built (2);
            processor->state_.playQuality.set (2); // in play: built by the change
            fine = fine && built (2);
            std::exit (fine ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// A quality changed while a hit sounds leaves that hit as it started (no glitch), and later hits
// play exactly as in a processor started at the new quality. Each test has a process of its own
// under ctest, so the widest tables are first built by the change itself, off the audio thread.
TEST_F (DrumProcessorTest, AQualityChangedWhilePlayingPlaysLaterHitsAsAFreshStartAtIt)
{
    constexpr int frames = 96256, change = 8192, second = 48128, block = 512;
    const std::vector<HostEvent> hits{noteOn (0, RenderKit::kickNote, 100),
                                      noteOn (second, RenderKit::kickNote, 100)};
    // A processor prepared offline at "bounceQuality" `setting`, the kit published.
    const auto startAt = [&] (int setting)
    {
        auto processor = std::make_unique<TestDrumProcessor> (testProduct());
        processor->enableAllBuses();
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        processor->state_.bounceQuality.set (setting);
        processor->setNonRealtime (true);
        processor->prepareToPlay (convertingRate, block);
        publish (*processor, convertingRate);
        return processor;
    };

    auto processor = startAt (1);
    const auto changed = run (*processor, frames, block, hits,
                              [&] (std::int64_t start)
                              {
                                  if (start == change)
                                      processor->state_.bounceQuality.set (3);
                              });
    const auto cubic = run (*startAt (1), frames, block, hits);
    const auto widest = run (*startAt (3), frames, block, hits);

    const auto part = [] (const std::vector<float>& channel, int from, int to)
    { return std::vector<float> (channel.begin() + from, channel.begin() + to); };
    for (std::size_t c = 0; c < changed.size(); ++c)
    {
        // The qualities differ where the hits start and end, so the comparisons below tell them apart.
        ASSERT_NE (part (widest[c], 0, second), part (cubic[c], 0, second)) << "channel " << c;
        ASSERT_NE (part (widest[c], second, frames), part (cubic[c], second, frames)) << "channel " << c;
        EXPECT_EQ (part (changed[c], 0, second), part (cubic[c], 0, second)) << "channel " << c;
        EXPECT_EQ (part (changed[c], second, frames), part (widest[c], second, frames)) << "channel " << c;
    }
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
