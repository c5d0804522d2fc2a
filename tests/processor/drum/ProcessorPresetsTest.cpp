// Presets and kits through the whole processor: two generated kits in the kits folder, the
// generated factory set embedded in the product, and user presets written into the user presets
// folder. Kit loads run on the kit host's threads and finish on the processor's ticks.
#include "editor/presets/ProcessorPresetMenuHost.h"
#include "mixer/mix/OtherMixes.h"
#include "presets/PresetFolders.h"
#include "processor/drum/TickClock.h"
#include "tests/editor/support/PopupDescription.h"
#include "tests/presets/support/PresetFixtures.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

#include <thread>

namespace halvek::drums::testing
{
namespace
{
using sampler::testing::Json;

const PresetId startA{PresetId::factory, "Factory/Kit A/Kit A - Start"};
const PresetId warmA{PresetId::factory, "Factory/Kit A/Warm"};
const PresetId startB{PresetId::factory, "Factory/Kit B/Kit B - Start"};
const PresetId dryB{PresetId::user, "Kit B/Dry"};
const PresetId topLevel{PresetId::user, "Top"};

class ProcessorPresetsTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        tickClock::set (&ManualClock::now);
        writeKit ("Kit A", [] (Json&) {});
        // Kit B's description carries every processor-level key, some of them malformed.
        writeKit (
            "Kit B",
            [] (Json& json)
            {
                auto& verb = json["returns"][0];
                verb["readOffsetDb"] = -3.0;
                verb["levelOffsetDb"] = 2.5;
                json["fallbacks"] = {{"tom", {"kick", "crash"}}, {"bell", "kick"}, {"gong", Json::array()}};
                json["fallbackTriggers"] = {{"crash_choke", "crash"}};
                json["keyColours"] = {{"kick", "warm_yellow"}, {"crash", "Red"}, {"hihat", "teal"}};
            });
    }

    void TearDown() override { tickClock::set (nullptr); }

    std::unique_ptr<TestDrumProcessor> presetProcessor()
    {
        auto product = testProduct();
        for (const auto& entry : test::factorySet())
            product.factoryPresets.push_back ({entry.folder, entry.name, entry.data, entry.size});
        auto processor = std::make_unique<TestDrumProcessor> (product);
        processor->prepareToPlay (RenderKit::rate, 256);
        userFolder = userPresetsFolder (processor->presets_.getSpec());
        writePreset ("Kit B/Dry",
                     {{"kitName", "Kit B"}, {"mix", "{\"master\":-6}"}, {"variants", "kick=std"}});
        writePreset ("Top", {{"mix", "{\"master\":-9}"}});
        return processor;
    }

    void writePreset (const juce::String& path, const std::map<juce::String, juce::String>& fields)
    {
        const auto file = userFolder.getChildFile (path + ".hpreset");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (test::writeBytes (file, test::presetDocument (test::fixtureTag, fields)));
    }

    // Ticks as the timer would, the clock moving 100 ms a tick, until the kit has loaded.
    static bool settle (DrumProcessor& processor) { return settleKit (processor); }

    void loadAndSettle (DrumProcessor& processor, const std::string& name)
    {
        processor.loadKit (kitFile (name));
        ASSERT_TRUE (settle (processor)) << processor.kitHost_.lastError();
        ASSERT_EQ (processor.state_.kitName.get(), juce::String (name));
    }

    static PresetId slotId (DrumProcessor& processor) { return processor.presets_.activeSlot().id; }

    juce::File userFolder;
};

TEST_F (ProcessorPresetsTest, AKitGetsItsStartPresetThenItsRememberedPresetMixAndTweaksBack)
{
    auto processor = presetProcessor();
    loadAndSettle (*processor, "Kit A");
    EXPECT_EQ (slotId (*processor), startA) << "the start preset \"Start\" is \"Kit A - Start\"";
    EXPECT_EQ (processor->presets_.presetStateForSave().getChildWithName ("KIT")["name"].toString(), "Kit A");
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":0}");

    EXPECT_EQ (processor->loadPreset (warmA), 0);
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":-3}");
    processor->state_.tweaks.set ("trim kick 2");

    loadAndSettle (*processor, "Kit B");
    EXPECT_EQ (slotId (*processor), startB);
    EXPECT_EQ (processor->state_.tweaks.get(), "") << "the kit's tweaks are reset with the kit";
    const auto others = readOtherMixes (processor->state_.otherMixes.get());
    EXPECT_EQ (others.presets.at ("Kit A"), "factory:Factory/Kit A/Warm");
    EXPECT_EQ (others.tweaks.at ("Kit A"), "trim kick 2");

    const int undoBefore = processor->state_.undoCount();
    loadAndSettle (*processor, "Kit A");
    EXPECT_EQ (slotId (*processor), warmA) << "the remembered preset, not the start preset";
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":-3}");
    EXPECT_EQ (processor->state_.tweaks.get(), "trim kick 2");

    // One "Load kit" step: the remembered preset, mix and tweaks came with the kit, and one undo
    // takes the whole pick back.
    EXPECT_EQ (processor->state_.undoCount(), undoBefore + 1);
    EXPECT_EQ (processor->state_.undoLabels()[undoBefore], "Load kit");
    processor->state_.undo();
    EXPECT_EQ (processor->state_.kitName.get(), "Kit B");
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":0}");
    EXPECT_EQ (processor->state_.tweaks.get(), "");
}

TEST_F (ProcessorPresetsTest, APresetOfAnotherKitLoadsThatKitFirstAndIsAppliedAfterIt)
{
    auto processor = presetProcessor();
    loadAndSettle (*processor, "Kit A");
    processor->state_.variants.set ("hihat=std");
    std::vector<std::pair<std::string, KitHost::Start>> starts;
    processor->kitHost_.startHook = [&starts, hook = processor->kitHost_.startHook] (const std::string& path)
    {
        starts.emplace_back (path, hook (path));
        return starts.back().second;
    };

    // The kit host asks for the start of the picked preset's kit at once: it prepares the picked
    // preset's variants.
    EXPECT_EQ (processor->loadPreset (dryB), 0) << "a kit load started";
    EXPECT_EQ (processor->kitHost_.status.load(), KitHost::loadingKit);
    EXPECT_EQ (processor->pendingPreset, dryB.toText());
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_EQ (starts[0].first, kitFile ("Kit B").toStdString());
    ASSERT_TRUE (starts[0].second.variantText.has_value());
    EXPECT_EQ (*starts[0].second.variantText, "kick=std");
    EXPECT_EQ (processor->kitLabel(), "Kit B") << "the label shows the loading kit";

    ASSERT_TRUE (settle (*processor));
    EXPECT_EQ (processor->state_.kitName.get(), "Kit B");
    EXPECT_EQ (slotId (*processor), dryB) << "the picked preset, not the kit's start preset";
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":-6}");
    EXPECT_TRUE (processor->pendingPreset.isEmpty());
    EXPECT_EQ (readOtherMixes (processor->state_.otherMixes.get()).presets.at ("Kit A"), startA.toText());

    // A preset of a kit that is not in the kit list is loaded onto the current kit.
    writePreset ("Kit Z/Far", {{"mix", "{\"master\":-12}"}});
    EXPECT_EQ (processor->loadPreset ({PresetId::user, "Kit Z/Far"}), 0);
    EXPECT_NE (processor->kitHost_.status.load(), KitHost::loadingKit);
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":-12}");

    // A user preset at the top level belongs to no kit: it never changes the kit.
    EXPECT_EQ (processor->loadPreset (topLevel), 0);
    EXPECT_NE (processor->kitHost_.status.load(), KitHost::loadingKit);
    EXPECT_EQ (processor->state_.kitName.get(), "Kit B");
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":-9}");
}

TEST_F (ProcessorPresetsTest, TheKitPresetMenuListsTheLoadedKitsPresetsAndAPickLoadsAnotherKit)
{
    auto processor = presetProcessor();
    ProcessorPresetMenuHost host (*processor);
    EXPECT_TRUE (host.loadedKitName().isEmpty()) << "no kit loaded yet";
    loadAndSettle (*processor, "Kit A");
    EXPECT_EQ (host.loadedKitName(), "Kit A");

    PresetBarController bar (processor->presets_);
    auto menu =
        kitPresetMenu (bar, processor->presets_.list(), host.loadedKitName(), {}, host.presetAccess());
    Menu<PresetId>::Registry registry;
    const auto lines = test::describe (menu.buildPopup (registry));
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front(), "[Kit A]") << "the loaded kit's presets come first";

    // Kit B's user preset picked from the menu: Kit B loads, then the preset applies.
    pickKitPreset (host, bar, dryB);
    EXPECT_EQ (processor->kitHost_.status.load(), KitHost::loadingKit);
    ASSERT_TRUE (settle (*processor));
    EXPECT_EQ (host.loadedKitName(), "Kit B");
    EXPECT_EQ (slotId (*processor), dryB);
    EXPECT_EQ (processor->state_.mix.get(), "{\"master\":-6}");
}

TEST_F (ProcessorPresetsTest, TheStartRequestPreparesTheRightVariants)
{
    auto processor = presetProcessor();
    loadAndSettle (*processor, "Kit B");
    processor->state_.variants.set ("hihat=std\ncrash=std\nkick=std");

    // The same kit again keeps the variants in use (the setting now holds the canonical form).
    EXPECT_EQ (processor->state_.variants.get(), "kick=std\ncrash=std\nhihat=std\n");
    auto start = processor->kitStartRequest (kitFile ("Kit B").toStdString());
    ASSERT_TRUE (start.variantText.has_value());
    EXPECT_EQ (*start.variantText, "kick=std\ncrash=std\nhihat=std\n");

    // Another kit without a remembered preset: the variants of its factory presets, in list
    // order, from the start-up scan.
    start = processor->kitStartRequest (kitFile ("Kit A").toStdString());
    EXPECT_FALSE (start.variantText.has_value());
    const PresetVariants expected{{"Kit A - Start", ""}, {"Warm", ""}, {"Kit A - Brushes", "snare:brush"}};
    EXPECT_EQ (start.presetVariants, expected);

    // Kit B remembered with its user preset: the loader gets that preset's variants.
    loadAndSettle (*processor, "Kit A");
    EXPECT_EQ (processor->loadPreset (dryB), 0);
    ASSERT_TRUE (settle (*processor));
    loadAndSettle (*processor, "Kit A");
    start = processor->kitStartRequest (kitFile ("Kit B").toStdString());
    ASSERT_TRUE (start.variantText.has_value());
    EXPECT_EQ (*start.variantText, "kick=std");
}

TEST_F (ProcessorPresetsTest, MissingAndBrokenPresetsReportTheirStatusAndChangeNothing)
{
    auto processor = presetProcessor();
    loadAndSettle (*processor, "Kit A");
    ASSERT_TRUE (userFolder.getChildFile ("Kit A").createDirectory());
    for (const auto& damaged : test::damagedFiles())
    {
        const auto stem =
            juce::File::createFileWithoutCheckingPath ("/" + damaged.name).getFileNameWithoutExtension();
        ASSERT_TRUE (test::writeBytes (userFolder.getChildFile ("Kit A").getChildFile (stem + ".hpreset"),
                                       damaged.bytes));
    }

    const auto before = processor->state_.undoCount();
    const auto mix = processor->state_.mix.get();
    for (const auto& damaged : test::damagedFiles())
    {
        const auto stem =
            juce::File::createFileWithoutCheckingPath ("/" + damaged.name).getFileNameWithoutExtension();
        const PresetId id{PresetId::user, "Kit A/" + stem};
        EXPECT_EQ (processor->loadPreset (id), damaged.status) << damaged.name;
        EXPECT_TRUE (processor->presets_.failedIds.contains (id.toText())) << damaged.name;
    }
    EXPECT_EQ (processor->loadPreset ({PresetId::user, "Kit A/Gone"}), PresetReadResult::missing);
    EXPECT_EQ (processor->loadPreset ({PresetId::factory, "Factory/Kit A/Gone"}), PresetReadResult::missing);
    EXPECT_EQ (processor->state_.undoCount(), before);
    EXPECT_EQ (processor->state_.mix.get(), mix);
    EXPECT_EQ (slotId (*processor), startA);

    // A remembered preset that is gone falls back to the start preset without a notice.
    loadAndSettle (*processor, "Kit B");
    auto others = readOtherMixes (processor->state_.otherMixes.get());
    others.presets["Kit A"] = "user:Kit A/truncated";
    processor->state_.otherMixes.set (writeOtherMixes (others));
    const auto noticesBefore = processor->notices_.queued().size();
    loadAndSettle (*processor, "Kit A");
    EXPECT_EQ (slotId (*processor), startA);
    EXPECT_EQ (processor->notices_.queued().size(), noticesBefore);
}

TEST_F (ProcessorPresetsTest, AKitDescriptionsKeysReachTheProcessorAndTheSurface)
{
    auto processor = presetProcessor();
    loadAndSettle (*processor, "Kit B");

    EXPECT_EQ (processor->startPreset, "Start");
    EXPECT_EQ (processor->surface.returnReadOffsets, (std::map<std::string, float>{{"verb", -3.0f}}));
    EXPECT_EQ (processor->mixer_.returnOffsets, (std::map<std::string, float>{{"verb", 2.5f}}));
    EXPECT_EQ (processor->kitFallbacks,
               (std::map<std::string, std::vector<std::string>>{{"tom", {"kick", "crash"}}}));
    EXPECT_EQ (processor->kitFallbackTriggers,
               (std::map<std::string, std::string>{{"crash_choke", "crash"}}));
    EXPECT_EQ (processor->kitKeyColours, (std::map<std::string, std::uint8_t>{{"kick", 4}}))
        << "colour names are matched exactly";

    // Kit A has none of them: every map is emptied, and its return's level offset is 0.
    loadAndSettle (*processor, "Kit A");
    EXPECT_TRUE (processor->mixer_.returnOffsets.empty());
    EXPECT_TRUE (processor->kitFallbacks.empty());
    EXPECT_TRUE (processor->kitFallbackTriggers.empty());
    EXPECT_TRUE (processor->kitKeyColours.empty());
    EXPECT_TRUE (processor->surface.returnReadOffsets.empty());
}

TEST_F (ProcessorPresetsTest, TheKitLabelNamesRepeatedKitsByTheirFolder)
{
    auto processor = presetProcessor();
    EXPECT_EQ (processor->kitLabel(), "");
    EXPECT_EQ (processor->presets_.activeSlot().origin, PresetSlot::defaults)
        << "the default preset at construction";

    // A second kit folder holding another "Kit A".
    const auto other = env.root().getChildFile ("More Kits");
    const auto second = other.getChildFile ("Kit A").getChildFile ("Kit A.json");
    ASSERT_TRUE (second.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (kitFile ("Kit A")).copyFileTo (second));
    processor->state_.kitFolders.set (other.getFullPathName());

    loadAndSettle (*processor, "Kit A");
    EXPECT_EQ (processor->kitLabel(), "Kit A");
    processor->loadKit (second.getFullPathName());
    EXPECT_EQ (processor->kitLabel(), "Kit A (More Kits)");

    // Paths in no kit folder: an ".hkit" file by its name, any other by its folder.
    EXPECT_EQ (kitNameOfPath ("/x/Loose Kits/Solo.HKIT"), "Solo");
    EXPECT_EQ (kitNameOfPath ("/x/Loose Kits/kit.json"), "Loose Kits");
}
} // namespace
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
namespace
{
TEST_F (ProcessorPresetsTest, AVariantsTextChoosesVariantsAndSpecialPiecesKeepTheirDefault)
{
    auto processor = presetProcessor();
    processor->surface.specialPieces = {"crash"};
    loadAndSettle (*processor, "Kit A");

    // Lines without "=" or with an empty piece name are skipped; a line is split at its first
    // "="; the special piece's line is ignored and it gets the kit's default variant.
    processor->state_.variants.set ("kick=std\nsnare\n=std\ncrash=other\nhihat=std=x");
    const std::map<std::string, std::string> expected{{"kick", "std"}, {"hihat", "std=x"}, {"crash", "std"}};
    EXPECT_EQ (processor->surface.variantChoices(), expected);
    EXPECT_EQ (processor->surface.currentVariantName ("kick"), "std") << "already playing: left alone";
    EXPECT_EQ (processor->surface.currentVariantName ("crash"), "std");
}
} // namespace
} // namespace halvek::drums::testing
