// The whole processor in a fresh home: the start-up kit named by "lastKit" loads through the kit
// host on the processor's ticks while a test audio thread plays; notes sound at their offsets
// without allocating; a deleted kit file lets the kit go and its return brings it back; a session
// saved by one processor restores the kit in another; destroying a processor while a kit loads
// is clean.
#include "core/files/FileFacts.h"
#include "core/threads/TickDepth.h"
#include "processor/drum/TickClock.h"
#include "tests/processor/drum/AudioThread.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/support/ValueTreeBytes.h"

#include <thread>

namespace halvek::drums::testing
{
namespace
{
// The housekeeping clock, stepped by the test.
struct SteppedClock
{
    static inline std::atomic<double> ms{1000.0};
    static double now() { return ms.load(); }
};

class ProcessorSessionTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        tickClock::set (&SteppedClock::now);
    }

    void TearDown() override { tickClock::set (nullptr); }

    std::unique_ptr<TestDrumProcessor> livingProcessor()
    {
        auto processor = std::make_unique<TestDrumProcessor> (testProduct());
        processor->parameters.humanize->setValueNotifyingHost (0.0f);
        processor->prepareToPlay (RenderKit::rate, 256);
        return processor;
    }

    // Ticks as the timer would, the clock moving 100 ms a tick, until `done` or `limitMs` of clock
    // time; answers the clock time it took, or -1.
    static double tickUntil (DrumProcessor& processor, const std::function<bool()>& done, double limitMs,
                             int realMsPerTick = 5)
    {
        const double start = SteppedClock::ms.load();
        while (SteppedClock::ms.load() - start <= limitMs)
        {
            SteppedClock::ms = SteppedClock::ms.load() + 100.0;
            processor.tick();
            if (done())
                return SteppedClock::ms.load() - start;
            std::this_thread::sleep_for (std::chrono::milliseconds (realMsPerTick));
        }
        return -1.0;
    }

    // Ticks until the kit is loaded and measured, however long the loader takes in real time.
    static bool settle (DrumProcessor& processor)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        while (std::chrono::steady_clock::now() < limit)
            if (tickUntil (
                    processor, [&] { return loadedAndMeasured (processor); }, 1000.0) >= 0.0)
                return true;
        return false;
    }

    static bool loadedAndMeasured (DrumProcessor& processor)
    {
        return processor.kitHost_.status.load() == KitHost::kitLoaded && !processor.kitBusy();
    }
};

TEST_F (ProcessorSessionTest, TheStartUpKitLoadsOnTheTicksAndPlaysNotesAtTheirOffsets)
{
    auto processor = livingProcessor();
    processor->state_.lastKit.set (juce::String (kitPath()));
    EXPECT_EQ (processor->kitHost_.status.load(), KitHost::noKit) << "construction loads no kit";
    {
        AudioThread audio (*processor);
        ASSERT_TRUE (settle (*processor)) << processor->kitHost_.lastError();
        EXPECT_GT (audio.blocks.load(), 0);
        EXPECT_EQ (audio.allocations.load(), 0) << "processBlock allocated while the kit loaded";
    }
    EXPECT_EQ (processor->state_.kitPath.get(), juce::String (kitPath())) << "the settings follow the kit";
    EXPECT_EQ (processor->state_.kitName.get(), "Render Kit");

    // A test audio thread of its own plays notes at known frames.
    // The earlier thread's kicks ring for 0.6 s more; the notes come after a second.
    const std::vector<std::int64_t> frames{48100, 57000, 69333};
    std::vector<float> left;
    int allocations = 0;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            left.reserve (80000);
            for (std::int64_t start = 0; start < 80000; start += 256)
            {
                midi.clear();
                for (const auto frame : frames)
                    if (frame >= start && frame < start + 256)
                    {
                        const std::uint8_t on[] = {0x90, (std::uint8_t)RenderKit::kickNote, 30};
                        midi.addEvent (on, 3, (int)(frame - start));
                    }
                allocations +=
                    (int)halvek::test::countAllocations ([&] { processor->processBlock (buffer, midi); })
                        .total();
                left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
            }
        });
    audio.join();
    EXPECT_EQ (allocations, 0);
    // The output is silent after the earlier kicks have ended, so each onset stands out.
    auto found = onsets (left);
    std::erase_if (found, [] (std::int64_t f) { return f < 30000; });
    ASSERT_EQ (found.size(), frames.size()) << ::testing::PrintToString (found);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ (found[i], frames[i]) << "note " << i;
}

TEST_F (ProcessorSessionTest, ADeletedKitFileLetsTheKitGoWithinTwoSecondsAndItsReturnBringsItBack)
{
    auto processor = livingProcessor();
    processor->loadKit (juce::String (kitPath()));
    ASSERT_TRUE (settle (*processor));

    const auto kitFile = juce::File (juce::String (kitPath()));
    const auto aside = kitFile.getSiblingFile ("aside.json");
    ASSERT_TRUE (kitFile.moveFileTo (aside));
    // Ticks answer from the file-facts cache, whose thread sees the move within its refresh
    // period of real time; from then on the next watch lets the kit go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    for (;;)
    {
        {
            const ScopedTickDepth tick;
            if (!FileFacts::instance()->get (kitFile).exists)
                break;
        }
        ASSERT_LT (std::chrono::steady_clock::now(), deadline) << "the cache never saw the move";
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    const double gone = tickUntil (
        *processor, [&] { return processor->kitHost_.current() == nullptr; }, 4000.0, 40);
    EXPECT_GE (gone, 0.0);
    EXPECT_LE (gone, 2100.0) << "the file watch looks every two seconds";
    EXPECT_TRUE (processor->kitAwayAudio.load());
    EXPECT_EQ (processor->state_.kitPath.get(), juce::String (kitPath())) << "the kit stays chosen";

    ASSERT_TRUE (aside.moveFileTo (kitFile));
    EXPECT_TRUE (settle (*processor));
    EXPECT_FALSE (processor->kitAwayAudio.load());
}

// The tick checks the playing kit's sample files every two seconds: a rewritten crash sample
// prepares the crash piece again, and leaves the other pieces as they were.
TEST_F (ProcessorSessionTest, ARewrittenSampleReachesItsPieceWithinTwoSecondsOfTicks)
{
    auto processor = livingProcessor();
    processor->loadKit (juce::String (kitPath()));
    ASSERT_TRUE (settle (*processor));
    auto* kit = processor->kitHost_.current();
    ASSERT_NE (kit, nullptr);
    const auto pieceIndex = [&] (const std::string& id) {
        for (std::size_t p = 0; p < kit->kit.pieces.size(); ++p)
            if (kit->kit.pieces[p].id == id)
                return p;
        return kit->kit.pieces.size();
    };
    const auto crash = pieceIndex ("crash"), kick = pieceIndex ("kick");
    ASSERT_LT (crash, kit->kit.pieces.size());
    ASSERT_LT (kick, kit->kit.pieces.size());
    auto* crashBefore = kit->engine->pieceSlots[crash].load();
    auto* kickBefore = kit->engine->pieceSlots[kick].load();

    const auto crashFiles = juce::File (juce::String (kit->kit.samples)).getChildFile ("crash").findChildFiles (juce::File::findFiles, true, "*.wav");
    ASSERT_FALSE (crashFiles.isEmpty());
    ASSERT_TRUE (crashFiles[0].setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (60)));
    const double took = tickUntil (
        *processor, [&] { return kit->engine->pieceSlots[crash].load() != crashBefore; }, 4000.0);
    EXPECT_GE (took, 0.0);
    EXPECT_LE (took, 2100.0) << "the refresh runs every twentieth tick";
    EXPECT_EQ (kit->engine->pieceSlots[kick].load(), kickBefore);
}

TEST_F (ProcessorSessionTest, ASavedSessionRestoresItsKitAndSettingsInAnotherProcessor)
{
    juce::MemoryBlock session;
    {
        auto first = livingProcessor();
        first->loadKit (juce::String (kitPath()));
        ASSERT_TRUE (settle (*first));
        first->state_.voiceLimit.set (1);
        first->getStateInformation (session);
    }
    ASSERT_GT (session.getSize(), 0u);

    auto second = livingProcessor();
    second->setStateInformation (session.getData(), (int)session.getSize());
    EXPECT_EQ (second->state_.kitPath.get(), juce::String (kitPath()));
    EXPECT_EQ (second->state_.voiceLimit.get(), 1);
    ASSERT_TRUE (settle (*second));
    EXPECT_EQ (second->kitHost_.current()->path, kitPath());
    EXPECT_EQ (second->kitHost_.engineSettings().voiceLimit, 128);

    // Garbage is refused and changes nothing.
    const char junk[] = "not a session";
    second->setStateInformation (junk, (int)sizeof (junk));
    EXPECT_EQ (second->state_.kitPath.get(), juce::String (kitPath()));

    // So is a blob of the session's own type with 300,000 property names (over a minute of JUCE
    // interning them), refused before any is read.
    juce::MemoryInputStream in (session, false);
    const auto type = juce::ValueTree::readFromStream (in).getType().toString().toStdString();
    const auto crowded = halvek::test::namedPropertiesStream (type, 75, 4000);
    second->setStateInformation (crowded.data(), (int)crowded.size());
    EXPECT_EQ (second->state_.kitPath.get(), juce::String (kitPath()));
    EXPECT_EQ (second->state_.voiceLimit.get(), 1);
}

TEST_F (ProcessorSessionTest, DestroyingAProcessorWhileItsKitLoadsIsClean)
{
    for (int round = 0; round < 3; ++round)
    {
        auto processor = livingProcessor();
        AudioThread audio (*processor);
        processor->loadKit (juce::String (kitPath()));
        processor->tick();
        std::this_thread::sleep_for (std::chrono::milliseconds (round * 3));
        // The audio thread stops before the processor goes, as a host stops its callback first.
    }
    EXPECT_EQ (LoadedKit::liveCount(), 0);
}

TEST_F (ProcessorSessionTest, AKitNameOrAMissingPathIsLookedUpAndReportedOnce)
{
    auto processor = livingProcessor();
    processor->state_.kitFolders.set (env.root().getFullPathName());

    // A bare name: one undo step, then the kit list finds the file and it loads.
    processor->loadKit ("kit");
    EXPECT_EQ (processor->state_.kitPath.get(), juce::String (kitPath()));
    ASSERT_TRUE (settle (*processor));
    EXPECT_EQ (processor->state_.kitName.get(), "Render Kit");

    // A path that is nowhere: the kit goes, the notice names the file.
    processor->loadKit (env.root().getChildFile ("Gone Kit.json").getFullPathName());
    tickUntil (
        *processor, [&] { return processor->kitHost_.current() == nullptr; }, 1000.0);
    EXPECT_EQ (processor->kitHost_.current(), nullptr);
    const auto queued = processor->notices_.queued();
    const auto missing =
        std::find_if (queued.begin(), queued.end(), [] (const Notice& n) { return n.key == "kit-missing"; });
    ASSERT_NE (missing, queued.end());
    EXPECT_EQ (missing->message, "\"Gone Kit\" is not in your kit folders. It loads once it is back.");
}
TEST_F (ProcessorSessionTest, ThreeInstancesReloadInTurnAfterAnEngineSettingChange)
{
    std::vector<std::unique_ptr<TestDrumProcessor>> instances;
    for (int i = 0; i < 3; ++i)
    {
        instances.push_back (livingProcessor());
        instances.back()->loadKit (juce::String (kitPath()));
        ASSERT_TRUE (settle (*instances.back()));
    }
    auto& queue = reloadQueue();

    // A setting that maps to the values in use reloads nothing.
    instances[0]->state_.defaultPreloadFrames.set (33000);
    EXPECT_TRUE (queue.entries.empty());

    // Three requests within 100 ms: every kit goes and waits, nothing reloads yet.
    for (auto& instance : instances)
    {
        instance->state_.defaultPreloadFrames.set (65536);
        SteppedClock::ms = SteppedClock::ms.load() + 50.0;
        EXPECT_EQ (instance->kitHost_.current(), nullptr);
        EXPECT_EQ (instance->kitHost_.status.load(), KitHost::loadingKit)
            << "it shows as loading while it waits";
    }
    ASSERT_EQ (queue.entries.size(), 3u);
    const double lastRequest = queue.lastRequestMs;

    auto tickAll = [&]
    {
        SteppedClock::ms = SteppedClock::ms.load() + 100.0;
        for (auto& instance : instances)
            instance->tick();
    };
    while (SteppedClock::ms.load() + 100.0 - lastRequest < ReloadQueue::settleMs)
    {
        tickAll();
        EXPECT_EQ (queue.loading, nullptr) << "a reload began before 600 ms had passed";
    }

    // From now on one instance reloads at a time, in request order, each after the previous one
    // has loaded and measured.
    std::vector<DrumProcessor*> order;
    for (int guard = 0; guard < 20000 && order.size() < 3; ++guard)
    {
        tickAll();
        if (queue.loading != nullptr && (order.empty() || order.back() != queue.loading))
        {
            for (auto* earlier : order)
                EXPECT_TRUE (loadedAndMeasured (*earlier))
                    << "the next reload began before the previous one ended";
            order.push_back (queue.loading);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    ASSERT_EQ (order.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (order[i], instances[i].get());
    for (auto& instance : instances)
    {
        ASSERT_TRUE (settle (*instance));
        EXPECT_EQ (instance->kitHost_.current()->settings.preloadFrames, 65536);
    }
}

TEST_F (ProcessorSessionTest, AnInstanceDestroyedWhileQueuedLeavesTheQueue)
{
    auto first = livingProcessor();
    auto second = livingProcessor();
    for (auto* instance : {first.get(), second.get()})
    {
        instance->loadKit (juce::String (kitPath()));
        ASSERT_TRUE (settle (*instance));
    }
    first->state_.voiceLimit.set (0);
    second->state_.voiceLimit.set (0);
    ASSERT_EQ (reloadQueue().entries.size(), 2u);
    first.reset();
    ASSERT_EQ (reloadQueue().entries.size(), 1u);
    EXPECT_EQ (reloadQueue().entries.front().first, second.get());
    EXPECT_TRUE (settle (*second));
    EXPECT_EQ (second->kitHost_.current()->settings.voiceLimit, 64);
}

TEST_F (ProcessorSessionTest, APickedFolderWithTheMissingSamplesIsRememberedAndTheKitLoads)
{
    // The kit looks for its samples in a folder that does not exist; they are in "Samples".
    auto json = RenderKit::document();
    json["name"] = "Lost Kit";
    json["samples"] = "Nowhere";
    juce::Array<juce::File> wavs;
    env.root().getChildFile ("Samples").findChildFiles (wavs, juce::File::findFiles, true, "*.wav");
    ASSERT_FALSE (wavs.isEmpty());
    const auto probe = wavs[0].getRelativePathFrom (env.root().getChildFile ("Samples")).toStdString();
    json["sampleSource"] = {{"probes", {probe}}};
    const auto lost = env.root().getChildFile ("lost.json");
    sampler::testing::writeTextFile (lost.getFullPathName().toStdString(), json.dump (2));

    auto processor = livingProcessor();
    processor->loadKit (lost.getFullPathName());
    ASSERT_GE (
        tickUntil (
            *processor, [&] { return processor->kitHost_.status.load() == KitHost::loadFailed; }, 60000.0),
        0.0);
    const auto missing = processor->kitHost_.publishedMissing();
    ASSERT_EQ (missing.kitPath, lost.getFullPathName().toStdString());

    // A folder without the probe, then an empty path: refused, nothing learned.
    const auto other = env.root().getChildFile ("Other");
    ASSERT_TRUE (other.createDirectory());
    EXPECT_FALSE (processor->locateSamples (other.getFullPathName()));
    EXPECT_FALSE (processor->locateSamples (""));
    EXPECT_TRUE (processor->state_.sampleLocations.get().isEmpty());

    const auto samples = env.root().getChildFile ("Samples").getFullPathName();
    ASSERT_TRUE (processor->locateSamples (samples));
    EXPECT_EQ (processor->state_.sampleLocations.get(), juce::String (missing.sourceKey) + "\t" + samples);
    ASSERT_TRUE (settle (*processor));
    ASSERT_EQ (processor->kitHost_.status.load(), KitHost::kitLoaded) << processor->kitHost_.lastError();
    EXPECT_EQ (processor->kitHost_.current()->kit.name, "Lost Kit");
}

TEST_F (ProcessorSessionTest, AKitLoadNotesWhetherTheMapInEffectIsTheKitsOwn)
{
    auto processor = livingProcessor();
    processor->loadKit (juce::String (kitPath()));
    EXPECT_FALSE (processor->mapFollowsKit) << "no kit playing";
    ASSERT_TRUE (settle (*processor));

    auto& state = processor->state_;
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        bool follows;
    };
    const Case cases[] = {
        {"the kit's own map", [] {}, true},
        {"an edited note", [&] { state.noteMap.set ("kick=60"); }, false},
        {"another hi-hat controller", [&] { state.hihatCC.set (11); }, false},
        {"an inverted controller", [&] { state.invertCC.set (true); }, false},
    };
    for (const auto& test : cases)
    {
        state.noteMap.set ({});
        state.hihatCC.set (4);
        state.invertCC.set (false);
        test.edit();
        processor->loadKit (juce::String (kitPath()));
        EXPECT_EQ (processor->mapFollowsKit, test.follows) << test.what;
        ASSERT_TRUE (settle (*processor));
    }
}
} // namespace
} // namespace halvek::drums::testing
