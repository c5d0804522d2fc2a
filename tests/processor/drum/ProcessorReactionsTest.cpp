// The processor's reactions with its kit host's threads running: the path of the kit being
// loaded, the "KIT" section's version, and settings, variant choices and piece pitch changed on
// the message thread while a test audio thread renders (the stop-on-miss record, the note table
// and the piece pitch records are what the two threads share).
#include "tests/mixer/support/MixKit.h"
#include "tests/processor/drum/AudioThread.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
class ProcessorReactions : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        mixKitPath = MixKit::writeBeside (env.root().getFullPathName().toStdString());
    }

    std::string mixKitPath;
};

TEST_F (ProcessorReactions, TheLoadingKitPathNamesTheKitOnlyWhileItLoads)
{
    auto processor = makeProcessor (512, MixKit::rate, 2);
    auto& surface = processor->surface;
    EXPECT_EQ (surface.loadingKitPath(), "");

    // Asked for by path: the path asked for, until the load is handled.
    processor->loadKit (juce::String (mixKitPath));
    ASSERT_EQ (processor->kitHost_.status.load(), KitHost::loadingKit);
    EXPECT_EQ (surface.loadingKitPath(), mixKitPath);
    ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    EXPECT_EQ (processor->state_.kitPath.get(), juce::String (mixKitPath));
    EXPECT_EQ (surface.loadingKitPath(), "") << "a loaded kit is no kit being loaded";

    // Followed from the "kitPath" setting (no path asked for): the setting.
    auto second = makeProcessor (512, MixKit::rate, 2);
    second->state_.kitPath.set (juce::String (mixKitPath));
    ASSERT_EQ (second->kitHost_.status.load(), KitHost::loadingKit);
    EXPECT_EQ (second->surface.loadingKitPath(), mixKitPath);
    ASSERT_TRUE (settleKit (*second));
    EXPECT_EQ (second->surface.loadingKitPath(), "");
}

TEST_F (ProcessorReactions, TheKitSectionCarriesTheKitNameAndAnIntegerVersion)
{
    auto processor = makeProcessor (512);
    processor->state_.kitName.set ("Kit A");
    const auto section = processor->presets_.presetStateForSave().getChildWithName ("KIT");
    EXPECT_EQ (section["name"].toString(), "Kit A");
    EXPECT_TRUE (section["version"].isInt());
    EXPECT_EQ ((int)section["version"], -1) << "the generic processor knows no kit versions";
}

// Every read advances 10 ms: a 256-frame block at 48 kHz (5.3 ms) always looks too slow, so the
// render records a miss in every block while "stopOnMiss" is on.
struct SlowClock
{
    static inline std::atomic<double> seconds{0.0};
    static double read() { return seconds.fetch_add (0.01) + 0.01; }
};

TEST_F (ProcessorReactions, StopOnMissVariantChoicesAndPiecePitchChangeWhileTheAudioThreadRenders)
{
    auto processor = makeProcessor (256, MixKit::rate, 2);
    processor->setNonRealtime (false);
    processor->setRenderClock (&SlowClock::read);
    processor->loadKit (juce::String (mixKitPath));
    ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    auto& state = processor->state_;
    auto& surface = processor->surface;
    const auto pending = [&] { return processor->isPieceBusy (0) || processor->isPieceBusy (1); };

    constexpr int rounds = 40;
    std::int32_t missesSeen = 0;
    {
        AudioThread audio (*processor);
        for (int round = 0; round < rounds; ++round)
        {
            // The switch, and with it off the record the render writes, while misses are recorded.
            state.stopOnMiss.set (round % 2 == 0);
            // A piece's pitch: the mix is published again, every piece's pitch record with it.
            surface.setStateValue ("piece:kick.pitch", 0.5f * (float)(round % 5 - 2));
            // Variant choices: a piece silenced, then prepared again by a piece job, the note table
            // rebuilt each time.
            if (round % 4 == 1)
                surface.chooseVariant (round % 8 == 1 ? "kick" : "snare", "");
            else if (round % 4 == 3)
                surface.chooseVariant (round % 8 == 3 ? "kick" : "snare", "std");
            processor->tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
            missesSeen = std::max (missesSeen, processor->missStop.count.load());
        }
        EXPECT_GT (missesSeen, 0) << "the render recorded misses while the switch changed";
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (pending() && std::chrono::steady_clock::now() < limit)
        {
            processor->tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        ASSERT_FALSE (pending());
        // The switch ends off: blocks after it record nothing.
        const int seen = audio.blocks.load();
        while (audio.blocks.load() < seen + 20 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        EXPECT_GE (audio.blocks.load(), seen + 20);
        EXPECT_EQ (audio.allocations.load(), 0);
    }
    processor->tick();

    EXPECT_EQ (processor->missStop.enabled.load(), 0);
    EXPECT_EQ (processor->missStop.count.load(), 0);
    EXPECT_EQ (processor->missStop.stopped.load(), 0);
    EXPECT_EQ (processor->missStop.atSeconds.load(), -1.0);

    EXPECT_EQ (state.variants.get(), "kick=std\nsnare=std\n"); // the canonical form
    const auto* kit = processor->kitHost_.current();
    ASSERT_NE (kit, nullptr);
    const auto& engine = *kit->engine;
    EXPECT_EQ (engine.triggerState.noteTrigger[(std::size_t)MixKit::kickNote],
               triggerIndex (kit->kit, "kick"));
    EXPECT_EQ (engine.triggerState.noteTrigger[(std::size_t)MixKit::snareNote],
               triggerIndex (kit->kit, "snare"));
    EXPECT_FLOAT_EQ (engine.mixState.piecePitch[0].load(), 0.5f * (float)((rounds - 1) % 5 - 2));
    for (const auto& record : engine.mixState.piecePitchSetup)
        EXPECT_EQ (record.sequence.load() % 2, 0u) << "no pitch record is left mid-write";
}
} // namespace
} // namespace halvek::drums::testing
