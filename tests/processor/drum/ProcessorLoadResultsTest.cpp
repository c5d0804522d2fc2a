// What a finished or failed kit load leaves behind, through the whole processor: the undo step of
// each kind of load, the preset, "lastKit", the notices in the order they are reported and the
// diagnostics lines. Kits are generated into the kits folder; loads run on the kit host's threads
// and are handled on the processor's ticks.
#include "core/state/ScopedRestoring.h"
#include "kit/reader/KitReader.h"
#include "mixer/inserts/InsertsText.h"
#include "mixer/tweaks/Tweaks.h"
#include "processor/drum/TickClock.h"
#include "tests/presets/support/PresetFixtures.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

#include <algorithm>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
using sampler::testing::Json;

const PresetId startA{PresetId::factory, "Factory/Kit A/Kit A - Start"};
const PresetId startB{PresetId::factory, "Factory/Kit B/Kit B - Start"};
constexpr int missingFarFiles = 200; // 10 layers x 10 takes x 2 stems

// A history line without its time stamp ("YYYY-MM-DD HH:MM:SS.mmm  ").
juce::String messageOf (const juce::String& line)
{
    const int gap = line.indexOf ("  ");
    return gap >= 0 ? line.substring (gap + 2) : line;
}

class ProcessorLoadResultsTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        tickClock::set (&ManualClock::now);
        for (const auto* name : {"Kit A", "Kit B", "Kit C"})
            writeKit (name, [] (Json&) {});
        // The kick has a second variant none of whose files exist; its first plays as ever.
        writeKit ("Holey",
                  [] (Json& json)
                  {
                      auto far = sampler::testing::pieceJson (
                          "kick", "kick", {{"k_close", "close"}, {"k_oh", "oh"}}, {"far"}, 10, 10);
                      json["pieces"][0]["variants"].push_back (far["variants"][0]);
                  });
        // No sample folder holds the samples of this source.
        writeKit ("Lost",
                  [] (Json& json)
                  {
                      json["samples"] = "Nowhere";
                      json["sampleSource"] = {{"name", "Tesk Grande"}, {"probes", {"kick/std/probe.wav"}}};
                  });
        // More buses than the engine renders: the load job fails with its own text.
        writeKit ("Wide",
                  [] (Json& json)
                  {
                      for (int b = 0; b < 130; ++b)
                          json["buses"].push_back (
                              sampler::testing::busJson ("extra" + std::to_string (b), true));
                  });
        // A custom kit: Holey's kick (with its missing files) and a piece of a kit nobody has.
        const Json custom = {{"format", "halvek-custom-kit"},
                             {"version", 1},
                             {"name", "Mixed"},
                             {"pieces",
                              {{{"id", "kick"}, {"from", {{"kit", "Holey"}, {"piece", "kick"}}}},
                               {{"id", "gone"}, {"from", {{"kit", "Nope"}, {"piece", "kick"}}}}}}};
        ASSERT_TRUE (env.kitsFolder().getChildFile ("Mixed").createDirectory());
        sampler::testing::writeTextFile (kitFile ("Mixed").toStdString(), custom.dump (2));
    }

    void TearDown() override { tickClock::set (nullptr); }

public:
    std::unique_ptr<TestDrumProcessor> makeLoadProcessor()
    {
        auto product = testProduct();
        product.kitManagerName = "Manage Kits";
        for (const auto& entry : test::factorySet())
            product.factoryPresets.push_back ({entry.folder, entry.name, entry.data, entry.size});
        auto processor = std::make_unique<TestDrumProcessor> (product);
        processor->prepareToPlay (RenderKit::rate, 256);
        return processor;
    }

    // Ticks as the timer would, the clock moving 100 ms a tick, until no load is running or
    // measuring.
    // Ends once the load ended either way: failures are among the results.
    // Until the load has ended and the playing kit has every take read (on a loaded machine that
    // may come some ticks after the load), so that the next tick announces it ready.
    static bool settle (DrumProcessor& processor)
    {
        return tickProcessorUntil (processor,
                                   [&]
                                   {
                                       const auto* kit = processor.kitHost_.current();
                                       return processor.kitHost_.status.load() != KitHost::loadingKit &&
                                              !processor.kitBusy() &&
                                              (kit == nullptr || kit->measuringEnded.load());
                                   });
    }

    void loadAndSettle (DrumProcessor& processor, const std::string& name)
    {
        processor.loadKit (kitFile (name));
        ASSERT_TRUE (settle (processor)) << processor.kitHost_.lastError();
        ASSERT_EQ (processor.state_.kitName.get(), juce::String (name));
    }
};

// One kind of load: what runs before it (not recorded), the load, and what it must leave.
struct LoadCase
{
    std::string name;
    std::function<void (ProcessorLoadResultsTest&, DrumProcessor&)> before;
    std::function<void (ProcessorLoadResultsTest&, DrumProcessor&)> load;
    std::string kitAfter;                // "kitName" afterwards (the kit that plays)
    juce::StringArray steps;             // the first undo step the load added ("*": not checked)
    std::optional<PresetId> preset;      // the slot's preset afterwards
    std::string lastKit;                 // the kit "lastKit" names afterwards
    std::vector<juce::String> notices;   // keys reported, in order
    std::vector<juce::String> expectLog; // lines written by the handler, in order
};
} // namespace

TEST_F (ProcessorLoadResultsTest, EachKindOfLoadLeavesItsStepsPresetNoticesAndLog)
{
    const auto path = [this] (const std::string& name) { return kitFile (name); };
    // The log keeps the first 159 bytes of a line.
    const auto loaded = [&] (const std::string& name)
    { return ("kit loaded: " + path (name)).substring (0, (int)DiagLog::textBytes - 1); };
    const auto loadA = [] (ProcessorLoadResultsTest& t, DrumProcessor& p) { t.loadAndSettle (p, "Kit A"); };
    const auto load = [] (std::string name)
    { return [name] (ProcessorLoadResultsTest& t, DrumProcessor& p) { p.loadKit (t.kitFile (name)); }; };

    // The first missing file of Holey's far variant (layer 1 is velocity 1-12), before its file name.
    const juce::String firstMissing = "kick / far / Hit / a / vel 1-12 / RR 1 / k_close: ";
    const PresetId warm{PresetId::factory, "Factory/Kit A/Warm"};
    const auto warmA = [loadA, warm] (ProcessorLoadResultsTest& t, DrumProcessor& p)
    {
        loadA (t, p);
        ASSERT_EQ (p.loadPreset (warm), 0);
    };
    const auto comeBack = [] (ProcessorLoadResultsTest& t, DrumProcessor& p)
    {
        p.releaseKit (juce::File (t.kitFile ("Kit A")));
        ASSERT_EQ (p.kitHost_.current(), nullptr);
        for (int n = 0; n < 2000 && p.kitHost_.current() == nullptr; ++n)
        {
            ManualClock::ms = ManualClock::ms.load() + 100.0;
            p.tick();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    };

    const std::vector<LoadCase> cases = {
        {"start-up kit",
         [this] (ProcessorLoadResultsTest&, DrumProcessor& p) { p.state_.lastKit.set (kitFile ("Kit A")); },
         [] (ProcessorLoadResultsTest&, DrumProcessor&) {},
         "Kit A",
         {},
         startA,
         "Kit A",
         {},
         {loaded ("Kit A")}},
        {"requested kit",
         loadA,
         load ("Kit B"),
         "Kit B",
         {"Load kit"},
         startB,
         "Kit B",
         {},
         {loaded ("Kit B")}},
        {"kit menu",
         loadA,
         [] (ProcessorLoadResultsTest& t, DrumProcessor& p) { p.loadKitFromMenu (t.kitFile ("Kit B")); },
         "Kit B",
         {"Edit kit"},
         startA,
         "Kit B",
         {},
         {loaded ("Kit B")}},
        {"load failed",
         loadA,
         load ("Wide"),
         "Kit A",
         {},
         startA,
         "Kit A",
         {"kit-load"},
         {"kit not loaded: the kit has more buses than the engine can render"}},
        // A session names a kit that fails: the settings point back at the kit that plays.
        {"settings name a failing kit",
         loadA,
         [] (ProcessorLoadResultsTest& t, DrumProcessor& p)
         {
             const ScopedRestoring quiet (p.state_);
             p.state_.kitName.set ("Wide");
             p.state_.kitPath.set (t.kitFile ("Wide"));
         },
         "Kit A",
         {},
         startA,
         "Kit A",
         {"kit-load"},
         {"kit not loaded: the kit has more buses than the engine can render"}},
        {"no sample folder", loadA, load ("Lost"), "Kit A", {}, startA, "Kit A", {"kit-samples"}, {}},
        {"missing files",
         loadA,
         load ("Holey"),
         "Holey",
         {"Load kit"},
         std::nullopt,
         "Holey",
         {"kit-missing-samples"},
         {}},
        {"missing drums and files",
         loadA,
         load ("Mixed"),
         "Mixed",
         {"Load kit"},
         std::nullopt,
         "Mixed",
         {"kit-incomplete", "kit-missing-samples"},
         {}},
        // The settings move to Kit B while Kit C loads: Kit C is not adopted, Kit B is loaded.
        {"settings moved on",
         loadA,
         [this] (ProcessorLoadResultsTest&, DrumProcessor& p)
         {
             p.loadKit (kitFile ("Kit C"));
             const ScopedRestoring quiet (p.state_);
             p.state_.kitName.set ("Kit B");
             p.state_.kitPath.set (kitFile ("Kit B"));
         },
         "Kit B",
         {},
         startA,
         "Kit A",
         {},
         {loaded ("Kit B")}},
        // Kit A's file goes and comes back: with its mix kept it keeps the preset it had; with no
        // mix kept it starts afresh with its start preset.
        {"kit returns with its mix", warmA, comeBack, "Kit A", {}, warm, "Kit A", {}, {loaded ("Kit A")}},
        {"kit returns without a mix",
         [warmA] (ProcessorLoadResultsTest& t, DrumProcessor& p)
         {
             warmA (t, p);
             const ScopedRestoring quiet (p.state_);
             p.state_.mix.set ({});
         },
         comeBack,
         "Kit A",
         {"*"},
         startA,
         "Kit A",
         {},
         {loaded ("Kit A")}},
        // A second request while the first loads: the first is published, then the second adopted.
        {"request after request",
         loadA,
         [this] (ProcessorLoadResultsTest&, DrumProcessor& p)
         {
             p.loadKit (kitFile ("Kit B"));
             p.loadKit (kitFile ("Kit C"));
         },
         "Kit C",
         {"Load kit"},
         std::nullopt,
         "Kit C",
         {},
         {loaded ("Kit C")}},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto processor = makeLoadProcessor();
        auto& p = *processor;
        c.before (*this, p);
        ASSERT_FALSE (HasFatalFailure());
        p.tick(); // a kit loaded before is announced ready before the lines of this load are read

        const int stepsBefore = p.state_.undoCount();
        const auto linesBefore = p.log_.lines().size();
        std::vector<Notice> reported;
        p.notices_.observer = [&reported] (const Notice& notice) { reported.push_back (notice); };

        // A learn waiting for a played note ends with any load result.
        p.surface.drumMaps.toggleNoteLearn ("kick", 1);

        c.load (*this, p);
        ASSERT_TRUE (settle (p));
        EXPECT_TRUE (p.surface.drumMaps.pendingTrigger.empty());
        EXPECT_FALSE (p.surface.drumMaps.learnArmed.load());

        // The undo steps the load added, by label; undoing a kit step brings the kit before back.
        const auto labels = p.state_.undoLabels();
        juce::StringArray added;
        for (int i = stepsBefore; i < labels.size(); ++i)
            added.add (labels[i]);
        if (c.steps == juce::StringArray{"*"})
            ; // the preset's own step, if it makes one
        else if (c.steps.isEmpty())
            EXPECT_TRUE (added.isEmpty()) << added.joinIntoString (", ");
        else
            EXPECT_EQ (added[0], c.steps[0]) << added.joinIntoString (", ");
        if (c.name == "kit menu")
        {
            EXPECT_EQ (added, c.steps) << "one step, no preset's";
        }

        EXPECT_EQ (p.state_.kitName.get(), juce::String (c.kitAfter));
        EXPECT_EQ (p.state_.kitPath.get(), path (c.kitAfter));
        ASSERT_NE (p.kitHost_.current(), nullptr);
        EXPECT_EQ (p.kitHost_.current()->path, path (c.kitAfter).toStdString()) << "the kit that plays";
        EXPECT_EQ (p.state_.lastKit.get(), path (c.lastKit));
        if (c.preset.has_value())
        {
            EXPECT_EQ (p.presets_.activeSlot().id, *c.preset);
        }
        if (c.name == "kit returns with its mix")
        {
            EXPECT_EQ (p.state_.mix.get(), "{\"master\":-3}") << "the mix kept while the kit was away";
        }
        if (c.name == "kit returns without a mix")
        {
            EXPECT_EQ (p.state_.mix.get(), "{\"master\":0}") << "the start preset's mix";
        }

        std::vector<juce::String> keys;
        for (const auto& notice : reported)
            keys.push_back (notice.key);
        EXPECT_EQ (keys, c.notices);
        for (const auto& notice : reported)
        {
            EXPECT_EQ (notice.severity, 1);
            if (notice.key == "kit-load")
            {
                EXPECT_EQ (notice.title, "Couldn't load the kit");
                EXPECT_EQ (notice.message, "the kit has more buses than the engine can render.");
                EXPECT_EQ (notice.onceMode, 2);
            }
            if (notice.key == "kit-samples")
            {
                EXPECT_EQ (notice.title, "Samples not found");
                EXPECT_EQ (notice.message, "The samples for Tesk Grande are not in any sample folder. Use "
                                           "Settings > Sample folders > Locate samples.");
                EXPECT_EQ (notice.onceMode, 2);
            }
            if (notice.key == "kit-missing-samples")
            {
                EXPECT_EQ (notice.title, "Some sounds are missing");
                EXPECT_EQ (notice.message,
                           "Download " + juce::String (c.kitAfter) + " again in Manage Kits to fix it.");
                EXPECT_EQ (notice.onceMode, 1);
            }
            if (notice.key == "kit-incomplete")
            {
                EXPECT_EQ (notice.title, "Some drums are missing");
            }
        }

        // The handler's lines of this load; the notice centre's own lines are left out, and so are
        // the tick's announcements that a kit is ready to play (every take read), counted apart.
        p.tick();
        std::vector<juce::String> written;
        int readyLines = 0;
        bool kitLoaded = false;
        const auto& lines = p.log_.lines();
        for (std::size_t i = linesBefore; i < lines.size(); ++i)
        {
            const auto text = messageOf (lines[i]);
            if (text.startsWith ("kit ready: "))
            {
                EXPECT_TRUE (kitLoaded) << "a kit announced ready before it loaded";
                ++readyLines;
            }
            else if (!text.startsWith ("notice "))
                written.push_back (text);
            kitLoaded = kitLoaded || text.startsWith ("kit loaded: ");
        }
        // A load that brings a kit announces it ready once it plays; one that fails leaves the
        // playing kit as it was, announced before.
        if (kitLoaded)
            EXPECT_GE (readyLines, 1);
        else
            EXPECT_EQ (readyLines, 0);

        if (c.name == "missing files" || c.name == "missing drums and files")
        {
            // Bounded: a header, a line for each of the first 50 files, the count of the rest,
            // then "kit loaded" last.
            const std::size_t header = c.name == "missing files" ? 0 : 1;
            if (header == 1)
            {
                ASSERT_FALSE (written.empty());
                EXPECT_EQ (written[0], "kit incomplete: Nope / kick");
            }
            const int missing = missingFarFiles;
            ASSERT_EQ (written.size(), header + 1 + DrumProcessor::missingSamplesLogLines + 2)
                << juce::StringArray (written.data(), (int)written.size()).joinIntoString ("\n");
            EXPECT_EQ (written[header], "missing samples:");
            // A custom kit names the files of the kits it takes pieces from by their full paths.
            const auto file = c.name == "missing files"
                                  ? juce::String ("kick/far/v1_r1_k_close.wav")
                                  : env.kitsFolder()
                                        .getChildFile ("Holey/Samples/kick/far/v1_r1_k_close.wav")
                                        .getFullPathName();
            EXPECT_EQ (written[header + 1], (firstMissing + file).substring (0, (int)DiagLog::textBytes - 1));
            for (int n = 0; n < DrumProcessor::missingSamplesLogLines; ++n)
                EXPECT_TRUE (written[header + 1 + (std::size_t)n].startsWith ("kick / far / Hit / a / vel "));
            EXPECT_EQ (written[written.size() - 2],
                       "... and " + juce::String (missing - DrumProcessor::missingSamplesLogLines) + " more");
            EXPECT_EQ (written.back(), loaded (c.kitAfter));
        }
        else
        {
            EXPECT_EQ (written, c.expectLog);
        }

        if (c.name == "kit menu")
        {
            p.state_.undo();
            EXPECT_EQ (p.state_.kitName.get(), "Kit A") << "the step holds both kit fields";
            EXPECT_EQ (p.state_.kitPath.get(), path ("Kit A"));
            EXPECT_EQ (p.state_.lastKit.get(), path ("Kit B")) << "\"lastKit\" is written outside the step";
        }
    }
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (ProcessorLoadResultsTest, ALegacyReturnSizeMovesIntoTheReturnsFirstReverbWhenTheKitLoads)
{
    auto processor = makeLoadProcessor();
    auto& p = *processor;
    loadAndSettle (p, "Kit A");

    // An older session: the size of return 1 ("verb") kept as a tweak, the return's chain a gain
    // and then two reverbs.
    InsertState gain{1, "gain", false, {}, 1, {}}, first{2, "reverb", false, {{"size", 0.5f}}, 1, {}},
        second{3, "reverb", false, {{"size", 0.5f}}, 1, {}};
    TweakSet legacy;
    legacy.trims["returnSize@0"] = 0.8f;
    legacy.trims["returnSize@7"] = 0.3f; // no such return: dropped with the rest
    legacy.trims["kick"] = 2.0f;
    {
        const ScopedRestoring quiet (p.state_);
        p.state_.inserts.set (writeInserts ({{"return:verb", {gain, first, second}}}));
        p.state_.tweaks.set (Tweaks::format (legacy));
    }
    const int steps = p.state_.undoCount();

    // The same kit again: the kit the settings name.
    p.loadKit (kitFile ("Kit A"));
    ASSERT_TRUE (settle (p));

    const auto& chain = p.inserts_.chains().at ("return:verb");
    ASSERT_EQ (chain.size(), 3u);
    EXPECT_EQ (chain[0].params.count ("size"), 0u);
    EXPECT_FLOAT_EQ (chain[1].params.at ("size"), 0.8f) << "the first reverb takes the size";
    EXPECT_FLOAT_EQ (chain[2].params.at ("size"), 0.5f);
    const auto& trims = p.tweaks_.tweakSet().trims;
    EXPECT_EQ (trims.count ("returnSize@0"), 0u);
    EXPECT_EQ (trims.count ("returnSize@7"), 0u);
    EXPECT_FLOAT_EQ (trims.at ("kick"), 2.0f);
    EXPECT_EQ (p.state_.undoCount(), steps) << "a migration is nothing to undo";
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (ProcessorLoadResultsTest, AMapThatWasTheOldKitsDefaultFollowsTheNewKit)
{
    // Kit D plays its kick from note 37 in its default mapping.
    writeKit ("Kit D",
              [] (Json& json)
              {
                  for (auto& mapping : json["mappings"])
                      for (auto& [trigger, notes] : mapping["notes"].items())
                          if (trigger == "kick")
                              notes = {37};
              });
    auto processor = makeLoadProcessor();
    auto& p = *processor;
    loadAndSettle (p, "Kit A");
    auto& maps = p.surface.drumMaps;
    // The kit's default map chosen explicitly: its text is stored, as a pick from the map menu does.
    maps.reapply();
    ASSERT_TRUE (p.state_.noteMap.get().isNotEmpty());
    ASSERT_FALSE (maps.differsFromKit());
    ASSERT_EQ (maps.notesOf ("kick").first, RenderKit::kickNote);

    loadAndSettle (p, "Kit D");
    EXPECT_EQ (maps.notesOf ("kick").first, 37) << p.state_.noteMap.get();
    EXPECT_FALSE (maps.differsFromKit());
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
// A take whose header claims 1 Hz made the load allocate gigabytes, and 10,000 copies of a piece
// did the same; both ended in advice to install the kit again. Such a take is now refused as any
// damaged take is (the kit plays without it, the failure names the file and the problem), and a
// kit with more pieces or triggers than any real one is refused with its file and the problem.
TEST_F (ProcessorLoadResultsTest, ADamagedOrOversizedKitIsRefusedWithItsFileAndProblem)
{
    writeKit ("Slow", [] (Json&) {});
    std::vector<std::string> takes;
    for (const auto& wav :
         env.kitsFolder().getChildFile ("Slow").findChildFiles (juce::File::findFiles, true, "*.wav"))
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (wav.loadFileAsData (bytes));
        auto* data = static_cast<std::uint8_t*> (bytes.getData());
        const char tag[] = "fmt ";
        const auto fmt = std::search (data, data + bytes.getSize(), tag, tag + 4) - data;
        ASSERT_LT (fmt + 16, (long)bytes.getSize());
        for (int b = 0; b < 4; ++b)
            data[fmt + 12 + b] = b == 0 ? 1 : 0; // the rate, little-endian
        ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
        takes.push_back (wav.getFullPathName().toStdString());
    }
    ASSERT_FALSE (takes.empty());
    {
        auto processor = makeLoadProcessor();
        auto& p = *processor;
        loadAndSettle (p, "Slow");
        const auto failures = p.kitHost_.current()->pool->failures();
        for (const auto& take : takes)
        {
            const auto found = failures.find (take);
            ASSERT_NE (found, failures.end()) << take;
            EXPECT_EQ (found->second, take + ": sample rate outside 1,000 to 768,000 Hz");
        }
    }

    writeKit ("Crowded",
              [] (Json& json)
              {
                  const auto piece = json["pieces"][0];
                  while (json["pieces"].size() <= sampler::maxKitPieces)
                      json["pieces"].push_back (piece);
              });
    writeKit ("Triggered",
              [] (Json& json)
              {
                  const auto trigger = json["triggers"][0];
                  while (json["triggers"].size() <= sampler::maxKitTriggers)
                      json["triggers"].push_back (trigger);
              });
    const std::pair<std::string, juce::String> cases[] = {{"Crowded", ": more than 1024 pieces."},
                                                          {"Triggered", ": more than 8192 triggers."}};
    for (const auto& [kit, problem] : cases)
    {
        auto processor = makeLoadProcessor();
        auto& p = *processor;
        loadAndSettle (p, "Kit A");
        std::vector<Notice> reported;
        p.notices_.observer = [&reported] (const Notice& notice) { reported.push_back (notice); };
        p.loadKit (kitFile (kit));
        ASSERT_TRUE (settle (p));
        EXPECT_EQ (p.state_.kitName.get(), "Kit A") << kit;
        ASSERT_EQ (reported.size(), 1u) << kit;
        EXPECT_EQ (reported[0].key, "kit-load");
        EXPECT_EQ (reported[0].title, "Couldn't load the kit");
        EXPECT_EQ (reported[0].message, kitFile (kit) + problem);
    }
}
} // namespace halvek::drums::testing
