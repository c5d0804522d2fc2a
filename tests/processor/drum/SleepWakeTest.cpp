// A render asleep at rest against a processor that renders every block in full, through the mix
// kit with reverbs and inserts on its returns and master: each thing that may come while the
// instrument rests (an insert's setting, bypass or a new insert, a meter shown, a piece installed,
// an audition, a device restart) ends the sleep at its next block, and what both render and count
// after it, through a hit and its tail, is the same to the sample.
#include "tests/mixer/support/MixKit.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/RestStateCompare.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/processor/drum/TwinBlock.h"

#include <functional>

namespace halvek::drums::testing
{
namespace
{
constexpr int blockSize = 256;

class SleepWakeTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        mixKitPath = MixKit::writeBeside (env.root().getFullPathName().toStdString());
    }

    // Both play the mix kit with both returns fed and a chain on each return and on the master.
    void makePair()
    {
        sleeping = makeProcessor (blockSize, MixKit::rate, 2);
        awake = makeProcessor (blockSize, MixKit::rate, 2);
        awake->quickRest.enabled = false;
        for (auto* p : both())
        {
            p->loadKit (juce::String (mixKitPath));
            ASSERT_TRUE (settleKit (*p)) << p->kitHost_.lastError();
            p->state_.mix.set (R"({"Mixed": {"buses": {
                "close": {"sends": {"plate": {"level": -6}, "hall": {"level": -6}}},
                "oh": {"sends": {"plate": {"level": -6}, "hall": {"level": -10}}}}}})",
                               "Set mix");
            auto chains = p->inserts_.chains();
            chains["return:plate"] = {{1, "reverb", false, {{"mode", 1.0f}, {"size", 0.8f}}, 1, {}},
                                      {2, "channel_eq", false, {{"lf_gain", 6.0f}}, 1, {}}};
            chains["return:hall"] = {{3, "reverb", false, {{"mode", 0.0f}}, 1, {}},
                                     {4, "vca_160", false, {{"threshold", -30.0f}}, 1, {}}};
            chains["master"] = {{5, "master_eq", false, {{"g60", 3.0f}}, 1, {}}};
            p->inserts_.setStates (chains, "Add inserts");
            // The master's meter shows, as in an open editor: the render meters from the tick on.
            taps.push_back (p->surface.meter ("master"));
            p->tick();
        }
    }

    std::vector<TestDrumProcessor*> both() { return {sleeping.get(), awake.get()}; }

    static sampler::Engine& engineOf (TestDrumProcessor& p) { return *p.kitHost_.current()->engine; }

    // One block through both; false (and where) when their samples differ.
    bool renderBoth (const std::vector<HostEvent>& notes, std::string& where)
    {
        return renderTwins (*sleeping, *awake, blockSize, notes, where);
    }

    // Renders both until the first one's render has slept `blocks` blocks in a row.
    void sleepFor (int blocks, const std::string& what)
    {
        std::string where;
        int asleep = 0;
        for (int k = 0; k < 20000 && asleep < blocks; ++k)
        {
            const auto before = engineOf (*sleeping).sleep.chunks;
            ASSERT_TRUE (renderBoth ({}, where)) << what << ": " << where;
            asleep = engineOf (*sleeping).sleep.chunks != before ? asleep + 1 : 0;
        }
        ASSERT_EQ (asleep, blocks) << what << ": the render never slept";
    }

    // The editor's window hidden or shown: its meters' taps (or only the stems') let go or taken
    // again, then the processor told.
    void showMeters (bool shown, bool stemsOnly = false)
    {
        for (auto* p : both())
        {
            for (auto* tap : p->surface.liveMeterTaps())
                if (!stemsOnly || isStem (tap->name))
                    p->surface.showMeter (*tap, shown);
            p->editorShows (shown);
        }
    }
    static bool isStem (const std::string& name) { return name.rfind ("stem:", 0) == 0; }

    std::unique_ptr<TestDrumProcessor> sleeping, awake;
    std::vector<std::unique_ptr<MeterTap>> taps;
    std::string mixKitPath;
};

struct Wake
{
    const char* what;
    std::function<void (TestDrumProcessor&)> change;
    // Where given: what follows the change once the render has slept again, the wake tested.
    std::function<void (TestDrumProcessor&)> later = {};
};

void editInserts (TestDrumProcessor& p, const std::function<void (InsertChains&)>& edit)
{
    auto chains = p.inserts_.chains();
    edit (chains);
    p.inserts_.setStates (chains, "Edit inserts");
}

TEST_F (SleepWakeTest, EachWakeEndsTheSleepAtItsNextBlockAndWhatFollowsIsWhatFullBlocksRender)
{
    ASSERT_NO_FATAL_FAILURE (makePair());
    const Wake wakes[] = {
        {"an insert's setting", [] (TestDrumProcessor& p)
         { editInserts (p, [] (InsertChains& c) { c["return:hall"][1].params["threshold"] = -10.0f; }); }},
        {"a reverb's size", [] (TestDrumProcessor& p)
         { editInserts (p, [] (InsertChains& c) { c["return:plate"][0].params["size"] = 0.3f; }); }},
        {"an insert bypassed", [] (TestDrumProcessor& p)
         { editInserts (p, [] (InsertChains& c) { c["return:plate"][1].bypass = true; }); }},
        {"an insert added",
         [] (TestDrumProcessor& p)
         {
             editInserts (
                 p,
                 [] (InsertChains& c) {
                     c["master"].push_back ({6, "thrust_comp", false, {{"threshold", -12.0f}}, 1, {}});
                 });
         }},
        {"a reverb's new response offered",
         [] (TestDrumProcessor& p)
         {
             // The setting wakes the render at once; the response built for it is offered later,
             // as the engine's garbage collection runs, while the render may have slept again.
             editInserts (p, [] (InsertChains& c) { c["return:plate"][0].params["short_scale_min"] = 0.7f; });
         },
         [] (TestDrumProcessor& p) { engineOf (p).collectRetired(); }},
        {"a table set published",
         [] (TestDrumProcessor& p)
         {
             auto& engine = engineOf (p);
             engine.setReturnEffect (0, engine.returnEffects[0]);
         }},
        {"a meter shown",
         [this] (TestDrumProcessor& p)
         {
             taps.push_back (p.surface.meter ("return:plate"));
             for (const auto& name : engineOf (p).meters.names)
                 if (name.rfind ("stem:", 0) == 0)
                 {
                     taps.push_back (p.surface.meter (name));
                     break;
                 }
         }},
        {"a piece installed",
         [] (TestDrumProcessor& p)
         {
             auto& engine = engineOf (p);
             engine.installPiece (0, engine.prepare (0, 0, false));
         }},
        {"an audition",
         [] (TestDrumProcessor& p) { engineOf (p).publishAudition (engineOf (p).prepare (1, 0, false)); }},
        {"the device restarted",
         [] (TestDrumProcessor& p)
         {
             p.releaseResources();
             p.prepareToPlay (MixKit::rate, blockSize);
         }},
    };
    for (const auto& wake : wakes)
    {
        ASSERT_NO_FATAL_FAILURE (sleepFor (40, wake.what));
        for (auto* p : both())
            wake.change (*p);
        if (wake.later)
        {
            ASSERT_NO_FATAL_FAILURE (sleepFor (40, wake.what));
            for (auto* p : both())
                wake.later (*p);
        }
        const auto before = engineOf (*sleeping).sleep.chunks;
        std::string where;
        ASSERT_TRUE (renderBoth ({}, where)) << wake.what << ": " << where;
        EXPECT_EQ (engineOf (*sleeping).sleep.chunks, before) << wake.what << ": the next block slept";
        expectSameRestState (engineOf (*sleeping), engineOf (*awake), wake.what);
        // A hit through the returns' reverbs after the wake, and its tail.
        for (int k = 0; k < 600; ++k)
            ASSERT_TRUE (renderBoth (k == 0 ? std::vector<HostEvent>{noteOn (17, MixKit::snareNote, 120)}
                                            : std::vector<HostEvent>{},
                                     where))
                << wake.what << ", block " << k << " after the hit: " << where;
        expectSameRestState (engineOf (*sleeping), engineOf (*awake), wake.what);
    }
}

// A change that lands after a block's last sub-block looked at what it changes, and before the
// render falls asleep at that block's end, still wakes the next block: a stem meter shown, a
// reverb's new response offered. The block is played out by hand on the sleeping processor: a
// quiet chunk rendered in full, the change, then the fall asleep the processor makes last.
TEST_F (SleepWakeTest, AChangeAsTheBlockThatFallsAsleepEndsWakesTheNextBlock)
{
    struct Late
    {
        const char* what;
        std::function<void()> before; // on both, before the render sleeps
        std::function<void (TestDrumProcessor&)> change;
    };
    const Late lates[] = {
        {"a stem meter shown", [] {},
         [this] (TestDrumProcessor& p)
         {
             for (const auto& name : engineOf (p).meters.names)
                 if (name.rfind ("stem:", 0) == 0)
                 {
                     taps.push_back (p.surface.meter (name));
                     break;
                 }
         }},
        {"a reverb's new response offered",
         [this]
         {
             for (auto* p : both())
                 editInserts (*p, [] (InsertChains& c)
                              { c["return:plate"][0].params["short_scale_min"] = 0.7f; });
         },
         [] (TestDrumProcessor& p) { engineOf (p).collectRetired(); }},
    };
    for (const auto& late : lates)
    {
        ASSERT_NO_FATAL_FAILURE (makePair());
        late.before();
        ASSERT_NO_FATAL_FAILURE (sleepFor (40, late.what));
        auto& engine = engineOf (*sleeping);
        engine.wake();
        engine.renderChunk (nullptr, 0, sleeping->kitHost_.current()->outputs.data(), blockSize);
        {
            juce::AudioBuffer<float> buffer (awake->getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;
            awake->processBlock (buffer, midi);
        }
        for (auto* p : both())
            late.change (*p);
        engine.fallAsleep();
        EXPECT_FALSE (engine.staysAsleep()) << late.what << ": the change was taken into the sleep unseen";
        const auto before = engine.sleep.chunks;
        std::string where;
        ASSERT_TRUE (renderBoth ({}, where)) << late.what << ": " << where;
        EXPECT_EQ (engine.sleep.chunks, before) << late.what << ": the next block slept";
        for (int k = 0; k < 20; ++k)
            ASSERT_TRUE (renderBoth ({}, where)) << late.what << ": " << where;
        expectSameRestState (engine, engineOf (*awake), late.what);
        for (int k = 0; k < 600; ++k)
            ASSERT_TRUE (renderBoth (k == 0 ? std::vector<HostEvent>{noteOn (17, MixKit::snareNote, 120)}
                                            : std::vector<HostEvent>{},
                                     where))
                << late.what << ", block " << k << " after the hit: " << where;
        expectSameRestState (engine, engineOf (*awake), late.what);
        taps.clear();
    }
}

// A hidden editor's meters let the engine's go: the render asleep steps none of them. Shown again,
// the processor meters from its next block, which wakes, and a hit after it reaches the meters as
// in a render that never slept.
TEST_F (SleepWakeTest, MetersHiddenAreNotSteppedAsleepAndShownAgainMeterFromTheNextBlock)
{
    ASSERT_NO_FATAL_FAILURE (makePair());
    ASSERT_NO_FATAL_FAILURE (sleepFor (40, "shown"));
    EXPECT_GT (engineOf (*sleeping).sleep.meterCount, 0);

    showMeters (false);
    for (auto* p : both())
        EXPECT_EQ (p->meterDisplays.load(), 0) << "hidden: no display is open";
    ASSERT_NO_FATAL_FAILURE (sleepFor (40, "hidden"));
    EXPECT_EQ (engineOf (*sleeping).sleep.meterCount, 0) << "asleep, a hidden meter is stepped";
    expectSameRestState (engineOf (*sleeping), engineOf (*awake), "hidden");

    showMeters (true);
    for (auto* p : both())
        EXPECT_GT (p->meterDisplays.load(), 0) << "shown: the render meters from its next block";
    const auto before = engineOf (*sleeping).sleep.chunks;
    std::string where;
    ASSERT_TRUE (renderBoth ({noteOn (17, MixKit::snareNote, 120)}, where)) << where;
    EXPECT_EQ (engineOf (*sleeping).sleep.chunks, before) << "the block after the meters showed slept";
    const auto& meters = engineOf (*sleeping).meters;
    const auto& master = meters.levels[(std::size_t)meters.find ("master")];
    EXPECT_GT (sampler::Meters::Record::first (master.peaks[0].load()), 0.0f) << "the hit is not metered";
    for (int k = 0; k < 600; ++k)
        ASSERT_TRUE (renderBoth ({}, where)) << "block " << k << " after the hit: " << where;
    expectSameRestState (engineOf (*sleeping), engineOf (*awake), "shown again");
}

// Meters hidden while a hit is heard and shown again once it is over: the level windows under way
// as they hid are dropped, so the first level after they show holds nothing of the hit. Every
// meter hidden (the window minimised: the render's metering pauses), or the stems' alone (their
// taps gone while the master's stays).
TEST_F (SleepWakeTest, AMeterShownAgainShowsNothingOfWhatItHeardBeforeItHid)
{
    struct Case
    {
        const char* what;
        bool everyMeter;
    };
    for (const Case& hidden : {Case{"every meter", true}, Case{"the stems alone", false}})
    {
        SCOPED_TRACE (hidden.what);
        taps.clear();
        ASSERT_NO_FATAL_FAILURE (makePair());
        for (auto* p : both())
            for (const auto& name : engineOf (*p).meters.names)
                if (isStem (name))
                    taps.push_back (p->surface.meter (name));
        ASSERT_NO_FATAL_FAILURE (sleepFor (40, "before the hit"));
        auto& engine = engineOf (*sleeping);
        const auto& meters = engine.meters;
        const auto underWay = [&]
        {
            std::vector<int> channels;
            for (int c = 0; c < meters.channelCount; ++c)
                if (engine.render.meterWindowCount[(std::size_t)c] > 0 &&
                    (isStem (meters.names[(std::size_t)c]) ||
                     (hidden.everyMeter && meters.names[(std::size_t)c] == "master")))
                    channels.push_back (c);
            return channels;
        };
        std::string where;
        ASSERT_TRUE (renderBoth ({noteOn (17, MixKit::snareNote, 120)}, where)) << where;
        for (int k = 0; k < 100 && underWay().size() < (hidden.everyMeter ? 2u : 1u); ++k)
            ASSERT_TRUE (renderBoth ({}, where)) << where;
        const auto channels = underWay();
        ASSERT_GE (channels.size(), hidden.everyMeter ? 2u : 1u) << "no level window under way in the hit";

        showMeters (false, !hidden.everyMeter);
        ASSERT_NO_FATAL_FAILURE (sleepFor (40, "hidden"));
        // What the meters held from before is taken as the taps bind again.
        std::vector<std::uint32_t> windows;
        for (const int c : channels)
        {
            auto& record = meters.levels[(std::size_t)c];
            for (auto& word : record.levels)
                word.store (sampler::Meters::Record::pairOf (0.0f, 0.0f));
            windows.push_back (record.levelUpdates.load());
        }
        showMeters (true, !hidden.everyMeter);
        const auto ended = [&]
        {
            for (std::size_t i = 0; i < channels.size(); ++i)
                if (meters.levels[(std::size_t)channels[i]].levelUpdates.load() == windows[i])
                    return false;
            return true;
        };
        for (int k = 0; k < 100 && !ended(); ++k)
            ASSERT_TRUE (renderBoth ({}, where)) << where;
        ASSERT_TRUE (ended()) << "no level window ended after the meters showed";
        for (const int c : channels)
            for (const auto& word : meters.levels[(std::size_t)c].levels)
                EXPECT_EQ (sampler::Meters::Record::first (word.load()), 0.0f)
                    << meters.names[(std::size_t)c] << ": the hit from before the meters hid";
        expectSameRestState (engine, engineOf (*awake), hidden.what);
    }
}
} // namespace
} // namespace halvek::drums::testing
