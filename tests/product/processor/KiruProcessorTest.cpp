// The product's processor as the plug-in factory makes it in a fresh home: it installs the factory
// grooves in the background (once per process), knows its two kits (installed, missing, partly
// installed), removes an installed container, reports content notices and explains its kits.
#include "kit/container/KitContainerWriter.h"
#include "tests/content/support/PlayableKit.h"
#include "tests/support/net/TestServers.h"
#include "core/state/ScopedRestoring.h"
#include "editor/menu/DevCommands.h"
#include "mixer/mix/MixText.h"
#include "params/automation/AutomationSlots.h"
#include "presets/PresetFile.h"
#include "product/grooves/GroovePack.h"
#include "product/processor/KiruProcessor.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
using halvek::drums::testing::DrumProcessorTest;
using halvek::drums::testing::tickProcessorUntil;

// Runs real KiruProcessor instances against files in a temporary home. The fixture's tests lay out
// kits, content descriptions or a catalogue, make a processor through the plug-in factory and tick
// it until the awaited state shows, because installs, kit loads and downloads finish some time
// after the call that starts them. Environment variables, the wrapper type, the record of the
// completed groove pack and the kit command belong to the process rather than to one instance, so
// the order in which instances are made and destroyed is part of several tests. Two plain tests at
// the diagnostics and kit list helpers need no processor.
class KiruProcessorTest : public DrumProcessorTest
{
protected:
    // Sets the variable before the base set-up runs; the last argument 1 lets setenv replace a
    // value inherited from the shell or left by an earlier test.
    void SetUp() override
    {
        // The grooves folder of the product itself, not an override.
        ::setenv ("KIRU_VAZEZ_GROOVES", "", 1);
        DrumProcessorTest::SetUp();
    }

    // The factory hands back a raw pointer to the JUCE base class; the cast reaches the product's
    // own members and the unique_ptr takes over ownership, so resetting it destroys the instance.
    static std::unique_ptr<KiruProcessor> make()
    {
        return std::unique_ptr<KiruProcessor> (dynamic_cast<KiruProcessor*> (createPluginFilter()));
    }

    // Built from the fixture's env, so in the test with a second home it still names the first
    // home's folder.
    juce::File pack() const { return env.dataHome().getChildFile ("Halvek/Kiru Vazez/Grooves/Kiru Grooves"); }

    // A container kit file with the given content description (none for nullptr).
    juce::File writeContainer (const char* kit, const char* contentJson)
    {
        halvek::sampler::KitContainerWriter writer;
        // A valid kit document is reused and renamed, so the container differs from a loadable kit
        // just in its name and in whether it has a content description.
        auto description = halvek::drums::testing::RenderKit::document();
        description["name"] = kit;
        writer.addEntry ("kit", description.dump());
        // Leaving the entry out gives a file that exists on disk but does not count as an
        // installed product kit, a case several tests rely on.
        if (contentJson != nullptr)
            writer.addEntry ("content.json", contentJson);
        const auto file = env.kitsFolder().getChildFile (juce::String (kit) + ".hkit");
        // In a fresh home the kits folder may not exist yet, and the write below needs it.
        file.getParentDirectory().createDirectory();
        // EXPECT is used because the fatal ASSERT macros need a function returning void, and this
        // one returns the file.
        EXPECT_TRUE (halvek::sampler::writeBytesToFile (file.getFullPathName().toStdString(), writer.toKitFile()));
        return file;
    }

    // Returns false when thirty seconds pass without the condition holding, so callers must check
    // the result. It ticks just the processor it is given; another live instance stands still
    // meanwhile.
    static bool waitFor (KiruProcessor& p, const std::function<bool()>& done)
    {
        return tickProcessorUntil (p, done, std::chrono::seconds (30));
    }
};

TEST_F (KiruProcessorTest, FreshHomeGetsTheStampedGroovePackOnceAndASecondInstanceDoesNotReinstall)
{
    auto first = make();
    ASSERT_NE (first, nullptr);
    // The groove below is read with no further wait, which works because the marker is written
    // after the groove files. Were it written earlier, this test could fail by chance.
    ASSERT_TRUE (waitFor (*first, [&] { return pack().getChildFile (".pack").existsAsFile(); }));
    EXPECT_EQ (pack().getChildFile (".pack").loadFileAsString(), kiru::groovePackStamp());
    const auto rock = pack().getChildFile ("Rock/Rock 120 Groove.mid");
    EXPECT_EQ (rock.getSize(), (juce::int64)kiru::readBuiltInGroove ("Rock/Rock 120 Groove.mid").getSize());

    // The deleted file serves as the probe: a second installation would bring it back.
    ASSERT_TRUE (rock.deleteFile());
    auto second = make();
    // Something that must not happen cannot be awaited, so the second instance gets twenty ticks
    // ten milliseconds apart, about 200 ms, in which a wrong reinstall could show.
    for (int i = 0; i < 20; ++i)
    {
        second->tick();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_FALSE (rock.exists());
}

// A host keeps one process over several instances; an instance over another shared data folder
// than the one an earlier instance completed sets that folder up, while one over the same folder
// still leaves it alone.
TEST_F (KiruProcessorTest, AnInstanceOverAnotherDataFolderGetsThePackAfterAnEarlierOneCompletedItsOwn)
{
    {
        // The inner scope destroys this instance before the second home exists, so its work cannot
        // mix with that of the next one.
        auto first = make();
        ASSERT_TRUE (waitFor (*first, [&] { return kiru::groovePackCompleteIn (pack()); }));
    }
    // The first set-up's job ends just after it marks the pack complete.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));

    // From here on new instances take their data folder from this home, which is how one process
    // comes to see two shared folders.
    halvek::test::TestEnvironment otherHome;
    const auto otherPack = otherHome.dataHome().getChildFile ("Halvek/Kiru Vazez/Grooves/Kiru Grooves");
    EXPECT_FALSE (kiru::groovePackCompleteIn (otherPack));
    auto second = make();
    EXPECT_TRUE (waitFor (*second,
                          [&] { return otherPack.getChildFile ("Rock/Rock 96 Groove.mid").existsAsFile(); }))
        << "the second home's factory grooves are installed";
    EXPECT_TRUE (waitFor (*second, [&] { return kiru::groovePackCompleteIn (otherPack); }));
    // The process remembers one completed folder at a time: finishing the second home's pack means
    // the first no longer counts as complete, although nothing here touched its files.
    EXPECT_FALSE (kiru::groovePackCompleteIn (pack()));
    second.reset();
}

TEST_F (KiruProcessorTest, ADamagedPackIsPutBackInTheBackground)
{
    auto processor = make();
    ASSERT_TRUE (waitFor (*processor, [&] { return kiru::groovePackCompleteIn (pack()); }));
    const auto funk = pack().getChildFile ("Funk/Funk 100 Groove.mid");
    // Taken before the damage, as the measure of a restored file.
    const auto size = funk.getSize();
    ASSERT_TRUE (funk.replaceWithText ("damaged"));
    // One groove is altered and another is missing, so both kinds of damage are covered.
    ASSERT_TRUE (pack().getChildFile ("Rock/Rock 96 Groove.mid").deleteFile());

    // An explicit call is needed: the pack already counts as complete in this process, so the
    // automatic set-up would leave the damage alone.
    processor->reinstallGrooves();
    // The replacement text is seven bytes long, so the old size returning shows that the file was
    // written again.
    ASSERT_TRUE (waitFor (*processor, [&] { return funk.getSize() == size; }));
    // Awaited separately, since the order in which the files come back is not something the test
    // may assume.
    EXPECT_TRUE (waitFor (*processor, [&] { return pack().getChildFile ("Rock/Rock 96 Groove.mid").existsAsFile(); }));
}

TEST_F (KiruProcessorTest, TheSkinsReinstallHookPutsADamagedPackBackAndTheSurfaceReadsBuiltInGrooves)
{
    auto processor = make();
    ASSERT_TRUE (waitFor (*processor, [&] { return kiru::groovePackCompleteIn (pack()); }));
    auto& surface = processor->surface;
    // Checked before the call below, so a surface left without its hook fails here and not in the
    // middle of the call.
    ASSERT_TRUE (surface.reinstallGrooves != nullptr);
    const auto funk = pack().getChildFile ("Funk/Funk 100 Groove.mid");
    const auto size = funk.getSize();
    ASSERT_TRUE (funk.replaceWithText ("damaged"));
    surface.reinstallGrooves();
    EXPECT_TRUE (waitFor (*processor, [&] { return funk.getSize() == size; }));

    ASSERT_TRUE (surface.grooveReader != nullptr);
    juce::MemoryBlock onDisk;
    ASSERT_TRUE (funk.loadFileAsData (onDisk));
    // Comparing with the restored file byte for byte is stricter than the size check above and
    // shows that the installed groove and the built-in one agree.
    EXPECT_EQ (surface.grooveReader ("Funk/Funk 100 Groove.mid"), onDisk);
    // An unknown name gives an empty block, which callers have to tell apart from a groove by its
    // size.
    EXPECT_EQ (surface.grooveReader ("Funk/No Such Groove.mid").getSize(), 0u);
    EXPECT_EQ (surface.uiDefaults.at ("ui.topBar"), "2");
}

TEST_F (KiruProcessorTest, TheLoadedKitsVersionBecomesTheSurfacesCaption)
{
    struct Case
    {
        const char* content; // "content.json" beside the kit's description; none for nullptr
        const char* caption;
    };
    // The label is trimmed, put in capitals and given a V unless it has one: "0.1.0 demo" becomes
    // "KIT V0.1.0 DEMO", while "v2.1" and " 2.1\n" both become "KIT V2.1". A missing file, a blank
    // label, a number in place of text and unreadable JSON all end in "SOURCE KIT".
    const Case cases[] = {
        {nullptr, "SOURCE KIT"},
        {R"({"label": "0.1.0 demo"})", "KIT V0.1.0 DEMO"},
        {R"({"label": "v2.1"})", "KIT V2.1"},
        {R"({"label": " 2.1\n"})", "KIT V2.1"},
        {R"({"label": "  "})", "SOURCE KIT"},
        {R"({"label": 3})", "SOURCE KIT"},
        {"damaged", "SOURCE KIT"},
    };
    writeKit ("TeskGroove", [] (auto&) {});
    // For a kit kept as loose files the content description lies next to the kit's JSON, where a
    // container would hold it as an entry.
    const auto content = juce::File (kitFile ("TeskGroove")).getSiblingFile ("content.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content != nullptr ? c.content : "no content.json");
        // Removes what the previous case wrote; the case without a file depends on it.
        content.deleteFile();
        if (c.content != nullptr)
        {
            ASSERT_TRUE (content.replaceWithText (c.content));
        }
        // A new instance per case starts without a caption from the case before, so a match must
        // come from this content.
        auto processor = make();
        ASSERT_TRUE (waitFor (*processor, [&] { return halvek::drums::testing::kitSettled (*processor); }));
        // Awaited apart from the kit itself, because the caption may follow the load by some
        // ticks.
        EXPECT_TRUE (waitFor (*processor, [&] { return processor->surface.kitCaption == c.caption; }))
            << processor->surface.kitCaption;
    }
}

TEST_F (KiruProcessorTest, AKitWithoutAVersionClearsThePreviousKitsCaption)
{
    writeKit ("TeskGroove", [] (auto&) {});
    ASSERT_TRUE (juce::File (kitFile ("TeskGroove"))
                     .getSiblingFile ("content.json")
                     .replaceWithText (R"({"label": "1.4"})"));
    auto processor = make();
    // The old caption must be in place first; otherwise the empty caption at the end could simply
    // be one that was not yet set.
    ASSERT_TRUE (waitFor (*processor, [&] { return processor->surface.kitCaption == "KIT V1.4"; }))
        << processor->surface.kitCaption;

    processor->loadKit (juce::String (kitPath())); // a kit the product does not know: no version
    // There may be no current kit while a load is under way, hence the null check before the path
    // is compared.
    ASSERT_TRUE (waitFor (*processor,
                          [&] {
                              return processor->kitHost_.current() != nullptr &&
                                     processor->kitHost_.current()->path == kitPath();
                          }));
    // A kit unknown to the product gets no caption at all, unlike a product kit without a version,
    // which shows "SOURCE KIT".
    EXPECT_TRUE (waitFor (*processor, [&] { return processor->surface.kitCaption.empty(); }))
        << processor->surface.kitCaption;
}

// At rest the loaded kit's caption is not worked out tick after tick; a kit whose files change
// from outside still shows its new label at the ticks after the file facts saw the change.
TEST_F (KiruProcessorTest, AtRestTheCaptionIsNotWorkedOutAgainYetAChangedKitShowsItsNewLabel)
{
    writeKit ("TeskGroove", [] (auto&) {});
    const juce::File description (kitFile ("TeskGroove"));
    ASSERT_TRUE (description.getSiblingFile ("content.json").replaceWithText (R"({"label": "1.4"})"));
    auto processor = make();
    ASSERT_TRUE (waitFor (*processor, [&] { return processor->surface.kitCaption == "KIT V1.4"; }))
        << processor->surface.kitCaption;
    // The first ticks bring the kit's paths into the file facts; then thirty in a row work nothing out.
    const auto restsForThirtyTicks = [&]
    {
        // The count is taken afresh at each attempt, so waitFor repeats the whole window of thirty
        // ticks until one passes without a lookup. Early ticks that still work the caption out
        // merely cost another attempt.
        const auto lookups = processor->kitCaptionLookups();
        for (int tick = 0; tick < 30; ++tick)
            processor->tick();
        return processor->kitCaptionLookups() == lookups;
    };
    EXPECT_TRUE (waitFor (*processor, restsForThirtyTicks)) << "nothing changed, nothing is worked out";

    ASSERT_TRUE (description.getSiblingFile ("content.json").replaceWithText (R"({"label": "1.5"})"));
    // The new time lies five seconds ahead, so the change is visible even where file times are
    // coarse and both writes would otherwise fall into the same instant. It is set on the kit's
    // description, not on the label file.
    ASSERT_TRUE (
        description.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    EXPECT_TRUE (waitFor (*processor, [&] { return processor->surface.kitCaption == "KIT V1.5"; }))
        << processor->surface.kitCaption;
}

TEST_F (KiruProcessorTest, AnEmptiedFactoryGrooveIsReadFromTheBuiltInArchive)
{
    writeKit ("TeskGroove", [] (auto&) {});
    auto processor = make();
    ASSERT_TRUE (waitFor (*processor, [&] { return halvek::drums::testing::kitSettled (*processor); }));
    ASSERT_TRUE (waitFor (*processor, [&] { return kiru::groovePackCompleteIn (pack()); }));
    const std::string id = "Rock/Rock 120 Groove.mid";
    // The file stays in place with zero bytes, so the groove remains listed; deleting it would
    // test something else.
    ASSERT_TRUE (pack().getChildFile (juce::String (id)).replaceWithText (""));
    auto& surface = processor->surface;
    ASSERT_TRUE (waitFor (*processor,
                          [&]
                          {
                              // Waits until the list marks this groove as empty. A groove not
                              // listed yet counts as not done, so the loop falls through to false
                              // and the wait goes on.
                              for (const auto& g : surface.kitGrooves())
                                  if (g.id == id)
                                      return g.empty;
                              return false;
                          }));
    const auto builtIn = kiru::readBuiltInGroove (juce::String (id));
    ASSERT_GT (builtIn.getSize(), 0u);
    // The length is passed explicitly because MIDI data contains zero bytes, at which a string
    // built from the pointer alone would end.
    EXPECT_EQ (surface.grooveBytes (id), std::string (static_cast<const char*> (builtIn.getData()), builtIn.getSize()));
    // Taking the reader away removes the fallback, which proves that the bytes above came through
    // it and not from the emptied file.
    surface.grooveReader = nullptr;
    EXPECT_EQ (surface.grooveBytes (id), "");
}

TEST_F (KiruProcessorTest, TheOnlyInstalledKitStartsAndItsGrooveListIsTheFactoryPack)
{
    writeKit ("TeskGroove", [] (auto&) {});
    auto processor = make();
    // The choice is already known before the first tick, so it does not depend on a load having
    // started.
    EXPECT_EQ (processor->startupKitChoice(), "TeskGroove");
    ASSERT_TRUE (waitFor (*processor, [&] { return halvek::drums::testing::kitSettled (*processor); }));
    ASSERT_TRUE (waitFor (*processor, [&] { return kiru::groovePackCompleteIn (pack()); }));
    std::vector<std::string> ids;
    ASSERT_TRUE (waitFor (*processor,
                          [&]
                          {
                              // The list is rebuilt at each poll, so on a timeout the failure
                              // message prints the last state rather than a pile of repeated
                              // names.
                              ids.clear();
                              for (const auto& g : processor->surface.kitGrooves())
                                  ids.push_back (g.id);
                              return std::find (ids.begin(), ids.end(), "Rock/Rock 120 Groove.mid") != ids.end();
                          }))
        << ::testing::PrintToString (ids);
    // Looks in the list of the last successful poll, so the fill must be there at the same time as
    // the groove.
    EXPECT_TRUE (std::find (ids.begin(), ids.end(), "Funk/Funk 100 Fill.mid") != ids.end());
}

TEST_F (KiruProcessorTest, AnEmptyChokeLineOfAStoredMapPlaysTheChokeOfTheKitsOwnMapping)
{
    using halvek::drums::testing::RenderKit;
    // A ride choke that the kit's own map "Kiru Vazez" plays on 51.
    writeKit ("Kit C",
              [] (auto& json)
              {
                  json["triggers"].push_back (
                      halvek::sampler::testing::triggerJson ("ride_choke", "crash", "choke"));
                  // Copying the first mapping keeps its notes for the other triggers; the name and
                  // the ride choke's note are what differ.
                  auto own = json["mappings"][0];
                  own["name"] = "Kiru Vazez";
                  own["notes"]["ride_choke"] = {51};
                  json["mappings"].push_back (own);
              });
    auto processor = make();
    // Set to zero because the checks below read the output at fixed sample positions.
    processor->parameters.humanize->setValueNotifyingHost (0.0f);
    processor->setNonRealtime (true);
    processor->prepareToPlay (RenderKit::rate, 512);
    // The fixture's flat samples are no cymbal the natural voices would let ring.
    processor->state_.naturalPitch.set (false);
    // The state names the kit's own map, says it is not the user's, and stores a ride_choke line
    // with no note after the equals sign. That empty line must not silence the trigger: note 51
    // from the kit's map applies.
    processor->state_.mapName.set ("Kiru Vazez");
    processor->state_.mapUser.set (false);
    processor->state_.noteMap.set ("kick=36\ncrash=49\nride_choke=\n");
    // Loaded after the map is stored, so the kit comes up with these settings already in force.
    processor->loadKit (kitFile ("Kit C"));
    ASSERT_TRUE (waitFor (*processor, [&] { return halvek::drums::testing::kitSettled (*processor); }));

    // The crash, then 51 while it sounds.
    const auto out = run (*processor, 16384, 512,
                          {halvek::drums::testing::noteOn (0, RenderKit::crashNote, 100),
                           halvek::drums::testing::noteOn (4096, 51, 100)});
    // Sample 2048 lies between the two notes. The crash must be heard there, or the silence
    // checked next would prove nothing.
    ASSERT_GT (out[0][2048], 0.1f);
    // Sample 16000 comes 11904 samples after the choke, which leaves room for the fade to end.
    EXPECT_NEAR (out[0][16000], 0.0f, 1e-6f) << "51 plays the choke";
}

TEST_F (KiruProcessorTest, TheKitCommandAnswersForTheNewestInstanceAndGoesWithIt)
{
    writeKit ("TeskGroove", [] (auto&) {});
    auto first = make();
    EXPECT_EQ (halvek::e2e::DevCommands::run ("kit")->text, "empty") << "no load started yet";
    ASSERT_TRUE (waitFor (*first, [&] { return halvek::drums::testing::kitSettled (*first); }));
    const auto reply = halvek::e2e::DevCommands::run ("kit");
    ASSERT_TRUE (reply.has_value());
    EXPECT_TRUE (reply->ok);
    EXPECT_EQ (reply->text, "ready");

    auto second = make();
    // The first instance is still ready at this point, so "empty" can come only from the second,
    // which has not been ticked.
    EXPECT_EQ (halvek::e2e::DevCommands::run ("kit")->text, "empty") << "the later instance answers";
    // The older instance goes first on purpose: its destructor must not withdraw the command that
    // the newer one has taken over.
    first.reset();
    EXPECT_TRUE (halvek::e2e::DevCommands::run ("kit").has_value()) << "the first one's going leaves the second's";
    second.reset();
    // With the last instance gone the command has no handler, and the result holds no value
    // instead of an old answer.
    EXPECT_FALSE (halvek::e2e::DevCommands::run ("kit").has_value());
}

TEST_F (KiruProcessorTest, WithNoProductKitInstalledNothingClaimsOne)
{
    auto processor = make();
    EXPECT_EQ (processor->productKitLocation ("TeskGrande"), "");
    // A path handed in from outside is not echoed back when no such kit is installed.
    EXPECT_EQ (processor->kitFileFor ("TeskGrande", "/x/TeskGrande.hkit"), "");
    EXPECT_EQ (processor->startupKitChoice(), "");
    EXPECT_FALSE (processor->isKitUsable ("TeskGrande"));
    // The default names where TeskGroove would be, installed or not.
    EXPECT_EQ (processor->state_.lastKit.get(), env.kitsFolder().getChildFile ("TeskGroove.hkit").getFullPathName());
    // The text is cut before the first blank line, so the comparison covers the kits section alone
    // and does not depend on connections or log lines.
    EXPECT_EQ (processor->diagnosticsText().upToFirstOccurrenceOf ("\n\n", false, false),
               "[Kits]\nContent this build expects: V26\nTeskGrande: not on this computer\n"
               "TeskGroove: not on this computer");
    // With no catalogue there is no offer.
    EXPECT_TRUE (processor->kitsWithUpdates().empty());
    EXPECT_FALSE (processor->appUpdate().has_value());
    EXPECT_FALSE (processor->hasNews (true));
}

TEST_F (KiruProcessorTest, InstalledMissingAndPartlyInstalledKits)
{
    writeContainer ("TeskGrande", R"({"version": 26, "label": "1.2"})");
    writeContainer ("TeskGroove", nullptr); // no content description: not installed
    auto processor = make();
    auto grande = processor->kitInstallInfo ("TeskGrande");
    EXPECT_EQ (grande.contentVersion, 26);
    // The label carries no prefix in the file; the "v" is added for display.
    EXPECT_EQ (grande.versionText, "v1.2");
    EXPECT_TRUE (processor->isKitUsable ("TeskGrande"));
    // The container exists, but without a content description its version is -1, and the start-up
    // choice below passes over it.
    EXPECT_EQ (processor->kitContentVersion ("TeskGroove"), -1);
    EXPECT_EQ (processor->startupKitChoice(), "TeskGrande");
    // The parsed record is kept for the next run.
    EXPECT_TRUE (processor->state_.kitContent.get().startsWith ("TeskGrande\t"));

    processor->setKitLocation ("TeskGroove", juce::File ("/media/nobody/usb/TeskGroove.hkit"));
    // The stored location is kept and reported as missing rather than dropped, so the kit can be
    // found again once the drive is back.
    EXPECT_EQ (processor->missingKitLocation ("TeskGroove"), "/media/nobody/usb/TeskGroove.hkit");
    EXPECT_TRUE (halvek::drums::isOnAbsentVolume ("/media/nobody/usb/TeskGroove.hkit"));
    // This file does not exist either, but its volume does; a missing file alone is not an absent
    // volume.
    EXPECT_FALSE (halvek::drums::isOnAbsentVolume (env.root().getFullPathName() + "/x.hkit"));
}

TEST_F (KiruProcessorTest, RemovalDeletesOnlyAnInstalledContainerAndRefusesASourceKit)
{
    const auto file = writeContainer ("TeskGrande", R"({"version": 26})");
    // A source kit is a folder with a JSON description, set beside the container so that one test
    // covers both answers.
    writeKit ("TeskGroove", [] (auto&) {});
    auto processor = make();
    // The kit folders are listed by the first ticks; only a listed kit's file is ever removed.
    for (int i = 0; i < 3; ++i)
        processor->tick();
    EXPECT_EQ (processor->removeKit ("TeskGroove", false), "Can't remove a kit loaded from source");

    // An empty answer means the removal was accepted, not that it is finished. The kit stops being
    // usable at once, while the file may still be on disk until the outcome appears.
    EXPECT_EQ (processor->removeKit ("TeskGrande", false), "");
    EXPECT_FALSE (processor->isKitUsable ("TeskGrande"));
    EXPECT_EQ (processor->removeKit ("TeskGrande", false), ""); // already under way: nothing new
    // The outcome arrives through later ticks; until then the kit has no entry here, so the
    // entry's presence marks the end and its empty text marks success.
    ASSERT_TRUE (waitFor (*processor, [&] { return processor->removalOutcomes().count ("TeskGrande") != 0; }));
    EXPECT_EQ (processor->removalOutcomes().at ("TeskGrande"), "");
    EXPECT_FALSE (file.exists());
    // The refused kit must still have its description after the other removal has run.
    EXPECT_TRUE (env.kitsFolder().getChildFile ("TeskGroove/TeskGroove.json").existsAsFile());
}

TEST_F (KiruProcessorTest, ContentOfAnotherVersionIsNoticedOncePerKit)
{
    // The build expects version 26, so 25 leads to the notice about an update and 27 to the one
    // asking for a newer program.
    writeContainer ("TeskGrande", R"({"version": 25})");
    writeContainer ("TeskGroove", R"({"version": 27})");
    auto processor = make();
    processor->reportContentNotices ("TeskGrande");
    // The same kit is reported twice; the list below still holds one notice for it.
    processor->reportContentNotices ("TeskGrande");
    processor->reportContentNotices ("TeskGroove");
    juce::StringArray keys;
    // Joining key and title lets one comparison check the number of notices, their order and their
    // wording.
    for (const auto& notice : processor->notices_.queued())
        keys.add (notice.key + "|" + notice.title);
    EXPECT_EQ (keys, juce::StringArray ({"content-outdated-TeskGrande|TeskGrande has an update",
                                         "content-newer-TeskGroove|TeskGroove needs a newer Kiru Vazez"}));
}

TEST_F (KiruProcessorTest, AStoredPathOfAnUnusableProductKitIsNotLoadedWhileAnyOtherKitIs)
{
    const auto unusable = writeContainer ("TeskGrande", nullptr); // no content description
    writeKit ("Other", [] (auto&) {});
    auto processor = make();
    EXPECT_FALSE (processor->mayLoadKit ("TeskGrande"));
    {
        // The guard marks the writes as a state being restored, so name and path reach the
        // processor the way a saved session would bring them.
        const halvek::ScopedRestoring restoring (processor->state_);
        processor->state_.kitName.set ("TeskGrande");
        processor->state_.kitPath.set (unusable.getFullPathName());
    }
    // Five ticks give a load the chance to begin; the status must then still say that there is no
    // kit.
    for (int i = 0; i < 5; ++i)
        processor->tick();
    EXPECT_EQ (processor->kitHost_.status.load(), halvek::drums::KitHost::noKit);

    {
        const halvek::ScopedRestoring restoring (processor->state_);
        processor->state_.kitName.set ("Other");
        // This kit is no product kit and arrives by the same route, which shows that the refusal
        // above concerns the kit and not restored paths as such.
        processor->state_.kitPath.set (kitFile ("Other"));
    }
    ASSERT_TRUE (waitFor (*processor, [&] { return halvek::drums::testing::kitSettled (*processor); }));
    EXPECT_EQ (processor->state_.kitName.get(), "Other");
}

TEST_F (KiruProcessorTest, ARestoredStateForgetsSkinPagesOnceUnderAKnownWrapper)
{
    juce::MemoryBlock saved;
    {
        auto source = make();
        // The page is stored twice with another variable in between, so the clean-up has to drop
        // both entries and keep what stands between them.
        source->state_.skinVars.set ("ui.page=mixer\nui.topBar=2\nui.page=kit");
        source->state_.kitPages.set ("mixer");
        source->getStateInformation (saved);
    }
    // Under no known wrapper (a test, a command-line tool) the state is taken as it is.
    auto plain = make();
    plain->setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_EQ (plain->state_.skinVars.get(), "ui.page=mixer\nui.topBar=2\nui.page=kit");

    // JUCE takes the wrapper type when a processor is constructed, so it is set just before make
    // and put back right after; otherwise later instances would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto standalone = make();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    standalone->setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_EQ (standalone->state_.skinVars.get(), "ui.topBar=2");
    EXPECT_EQ (standalone->state_.kitPages.get(), "");
    // Loading the same state again keeps its pages. The clean-up is a one-time step for the
    // instance, so a later restore brings back what was saved.
    standalone->setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_EQ (standalone->state_.kitPages.get(), "mixer") << "only the first restore is cleaned";
}

TEST_F (KiruProcessorTest, TheStandaloneProgramSwitchesToTheOnlyInstalledProductKitAfterARestore)
{
    writeKit ("TeskGroove", [] (auto&) {});
    writeKit ("Other", [] (auto&) {});
    juce::MemoryBlock saved;
    {
        auto source = make();
        const halvek::ScopedRestoring restoring (source->state_);
        // All three fields name the other kit, so nothing in the saved state points to TeskGroove
        // and a switch to it must be the program's own choice.
        source->state_.lastKit.set (kitFile ("Other"));
        source->state_.kitName.set ("Other");
        source->state_.kitPath.set (kitFile ("Other"));
        source->getStateInformation (saved);
    }
    // Both conditions are needed: a processor may have settled on the kit it started with before
    // the restored one takes its place.
    const auto settledOn = [&] (KiruProcessor& p, const juce::String& kit)
    {
        return waitFor (p, [&] { return halvek::drums::testing::kitSettled (p) && p.state_.kitName.get() == kit; });
    };

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    // Made while the wrapper type says VST3, this instance stands for a plug-in in a host and must
    // keep the session's kit even though a product kit is installed.
    auto plugin = make();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    plugin->setStateInformation (saved.getData(), (int)saved.getSize());
    EXPECT_TRUE (settledOn (*plugin, "Other")) << "a host's session keeps its kit";

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto standalone = make();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    standalone->setStateInformation (saved.getData(), (int)saved.getSize());
    // The saved state is the same as for the plug-in above; the wrapper type alone makes the
    // difference.
    EXPECT_TRUE (settledOn (*standalone, "TeskGroove")) << standalone->state_.kitName.get();
}

TEST_F (KiruProcessorTest, TheFactoryPresetsAreListedInOrderAndEachLoadsWithItsKitAndMix)
{
    auto processor = make();
    const auto& entries = processor->product_.factoryPresets;
    ASSERT_EQ (entries.size(), 35u);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // The first 18 presets belong to TeskGrande and the remaining 17 to TeskGroove.
        EXPECT_EQ (entries[i].folder, i < 18 ? "TeskGrande" : "TeskGroove") << i;
        EXPECT_TRUE (entries[i].name.contains (" - ")) << entries[i].name;
        // Documents follow each other with no terminator: only the size bounds one.
        if (i + 1 < entries.size())
        {
            // Each text must end exactly where the next begins. Code that reads one as a C string
            // would run on into the following presets, so size has to be passed along with the
            // pointer.
            EXPECT_EQ (entries[i].text + entries[i].size, entries[i + 1].text);
        }
    }

    std::vector<halvek::PresetInfo> factory;
    // The list may hold presets of other kinds; keeping the factory rows in their order lets index
    // i mean the same preset here and in entries.
    for (const auto& row : processor->presets_.list())
        if (row.id.kind == halvek::PresetId::factory)
            factory.push_back (row);
    ASSERT_EQ (factory.size(), 35u);
    int withGroove = 0;
    for (std::size_t i = 0; i < factory.size(); ++i)
    {
        const auto kit = juce::String (i < 18 ? "TeskGrande" : "TeskGroove");
        EXPECT_EQ (factory[i].name, entries[i].name);
        // Zero means the preset loaded. Neither kit is installed in this home, so loading sets the
        // kit's name and path without needing its files.
        ASSERT_EQ (processor->presets_.load (factory[i].id), 0) << factory[i].name;
        EXPECT_EQ (processor->state_.kitName.get(), kit);
        // The stored path is a fixed one made from the kit's name, for example "/Kiru
        // Vazez/TeskGrande/TeskGrande.json", and not a file of this computer.
        EXPECT_EQ (processor->state_.kitPath.get(), "/Kiru Vazez/" + kit + "/" + kit + ".json");
        const auto mix = halvek::drums::mixer::readMixText (processor->state_.mix.get());
        EXPECT_EQ (mix.mixed.values.count ("master.volume"), 1u) << factory[i].name;
        EXPECT_EQ (mix.mixed.values.count ("bus:snare_top.send:reverb_short"), 1u) << factory[i].name;
        // Two documents also carry a groove (one of the factory grooves) and automation slots.
        const auto fields = halvek::parsePresetXml (entries[i].text, entries[i].size)
                                .getChildWithName ("KIRU_VAZEZ_PRESET")
                                .getChildWithName ("FIELDS");
        // JUCE gives an empty text for an attribute that is not there, so presets without a groove
        // skip this block.
        if (const auto groove = fields["groove"].toString(); groove.isNotEmpty())
        {
            ++withGroove;
            EXPECT_GT (kiru::readBuiltInGroove (groove).getSize(), 0u) << groove;
            EXPECT_EQ (halvek::drums::parseAutomationSlots (fields["automation"].toString())[0].target,
                       "bus:snare_top.volume");
        }
    }
    // Counting guards the checks inside the condition: if the field were renamed they would all be
    // skipped, and this line would fail.
    EXPECT_EQ (withGroove, 2);
}

TEST_F (KiruProcessorTest, DiagnosticsNameTheKitsTheConnectionsAndTheNewestLogLines)
{
    // The catalogue address without its query: it may carry a token.
    ::setenv ("KIRU_CONTENT_MANIFEST", "http://127.0.0.1:9/kiru-drums/content-v26.json?token=secret", 1);
    {
        auto processor = make();
        processor->log_.log ("a line of the log");
        // Reached through the interface, so the test also fails if the processor stops
        // implementing it.
        auto* source = dynamic_cast<halvek::MachineInfoSource*> (processor.get());
        ASSERT_NE (source, nullptr);
        // Nothing is expected to listen at this address, so the list request fails; the failed
        // attempt is recorded and appears in the text below.
        ASSERT_TRUE (waitFor (*processor, [&] { return processor->downloads()->listState() == 3; }));
        const auto text = source->diagnosticsText();
        EXPECT_TRUE (text.startsWith ("[Kits]\nContent this build expects: V26\nTeskGrande: not on this computer\n"
                                      "TeskGroove: not on this computer\n\n[Connections]\n"
                                      "Kit list: http://127.0.0.1:9/kiru-drums/content-v26.json\n"))
            << text;
        // Code 7 is curl's "could not connect". The check stops at the bracket because the wording
        // after it can differ between curl versions.
        EXPECT_TRUE (text.contains ("  kit list  could not connect  curl 7 (")) << text;
        // The whole text is searched, so the query must be absent from the recorded request as
        // well as from the catalogue address.
        EXPECT_FALSE (text.contains ("secret")) << text;
        EXPECT_TRUE (text.endsWith ("a line of the log\n")) << text;
    }

    writeKit ("TeskGroove", [] (auto&) {});
    auto processor = make();
    ASSERT_TRUE (waitFor (*processor, [&] { return processor->downloads()->listState() == 3; }));
    // JUCE counts months from zero, so 11 is December and the line below reads 2026-12-15.
    const auto when = juce::Time (2026, 11, 15, 13, 45, 7).toMilliseconds();
    halvek::drums::content::NetAttempt attempt;
    attempt.time = when;
    attempt.what = "kit part: TeskGrande";
    attempt.url = "https://cdn.halvek.example/parts/g.hpart";
    attempt.cfRay = "8a1b";
    // Kind 13 is the one printed as "dropped" in the expected line.
    attempt.kind = 13;
    attempt.httpStatus = 200;
    attempt.errorDomain = "curl";
    attempt.errorCode = 18;
    attempt.errorText = "transfer closed with 100 bytes remaining to read";
    attempt.bytes = 1200;
    // Added after the failed list request, so the log holds two records and their order can be
    // checked.
    processor->downloads()->appendConnectionRecord (attempt);
    const auto text = processor->diagnosticsText();
    const auto path = kitFile ("TeskGroove");
    // The new record stands directly under the catalogue address, ahead of the earlier list
    // request: the newest comes first. The parts are separated by two spaces, and the expected
    // text relies on that.
    EXPECT_TRUE (text.contains ("TeskGroove: source (V26), source, " + path + "\n\n[Connections]\nKit list: "
                                "http://127.0.0.1:9/kiru-drums/content-v26.json\n2026-12-15 13:45:07  kit part: TeskGrande  "
                                "dropped  HTTP 200  curl 18 (transfer closed with 100 bytes remaining to read)  1200 bytes  "
                                "cf-ray 8a1b  https://cdn.halvek.example/parts/g.hpart\n"))
        << text;
    EXPECT_TRUE (text.contains ("  kit list  could not connect  curl 7 (")) << text;
}

TEST (KiruDiagnostics, TheLogPartKeepsItsHeaderAndTheNewest400Lines)
{
    juce::String log = "[Log]\n(7 earlier entries dropped)\n\n";
    for (int i = 1; i <= 1000; ++i)
        log << "line " << i << "\n";
    const auto lines = juce::StringArray::fromLines (KiruProcessor::logSection (log));
    ASSERT_EQ (lines.size(), 401);
    EXPECT_EQ (lines[0], "[Log]");
    EXPECT_EQ (lines[1], "line 601");
    EXPECT_EQ (lines[400], "line 1000");

    // A log below the limit keeps its note and the blank line inside it; just the blank lines at
    // the end are trimmed.
    const juce::String small = "[Log]\n(7 earlier entries dropped)\n\nline 1\n\n  \n";
    EXPECT_EQ (KiruProcessor::logSection (small), "[Log]\n(7 earlier entries dropped)\n\nline 1");
}

TEST_F (KiruProcessorTest, OffersComeFromTheCatalogueAndAreAnnouncedAndDismissedOnce)
{
    writeContainer ("TeskGrande", R"({"version": 26, "label": "1.2"})");
    // A catalogue file as the server would answer it; a ready catalogue stays for the life of the
    // downloads object, so each version of it gets a processor of its own.
    const auto catalogue = env.root().getChildFile ("content-v26.json");
    // The second argument is a piece of JSON placed before the kits, so it has to end with its own
    // comma; an empty one leaves the application offer out.
    const auto publish = [&catalogue] (const char* label, const char* newer)
    {
        ASSERT_TRUE (catalogue.replaceWithText (
            juce::String (R"({"format": 2, )") + newer + R"("kits": [{"name": "TeskGrande", "file": "TeskGrande.hkit", )"
            R"("edition": "full", "version": 26, "label": ")" + label + R"(", "parts": [{"id": ")" +
            juce::String::repeatedString ("a", 64) + R"(", "bytes": 5000}]}]})"));
    };
    ::setenv ("KIRU_CONTENT_MANIFEST", juce::URL (catalogue).toString (false).toRawUTF8(), 1);
    const auto ready = [] (KiruProcessor& p) { return waitFor (p, [&] { return p.downloads()->listState() == 2; }); };
    // Installed and offered content both have version 26, so the labels decide. 1.2.0 equals 1.2
    // because a missing part counts as zero.
    publish ("1.2.0", "");
    {
        auto processor = make();
        ASSERT_TRUE (ready (*processor));
        EXPECT_TRUE (processor->kitsWithUpdates().empty()) << "1.2.0 is not newer than 1.2";
    }

    // Compared by parts, 1.10 is newer than 1.2 since 10 is greater than 2; compared as plain text
    // it would be older.
    publish ("1.10", R"("newer": {"version": 130, "label": "1.3.0", "url": "https://halvek.example/get"}, )");
    auto processor = make();
    ASSERT_TRUE (ready (*processor));
    EXPECT_EQ (processor->kitsWithUpdates(), std::vector<juce::String> ({"TeskGrande"}));

    // The kit offer hides the application offer of the same moment; the next call announces it.
    auto notice = processor->updateNotice();
    EXPECT_EQ (notice.kits, std::vector<juce::String> ({"TeskGrande"}));
    EXPECT_EQ (notice.versionLabel, "1.10");
    // The size is that of the single part in the catalogue, none of which is on disk yet.
    EXPECT_EQ (notice.bytes, 5000);
    EXPECT_FALSE (notice.app.has_value());
    notice = processor->updateNotice();
    EXPECT_TRUE (notice.kits.empty());
    ASSERT_TRUE (notice.app.has_value());
    EXPECT_EQ (notice.app->label, "1.3.0");
    EXPECT_EQ (notice.app->url, "https://halvek.example/get");
    // Both offers have been announced, so a third call returns nothing, although the offers
    // themselves still stand.
    notice = processor->updateNotice();
    EXPECT_TRUE (notice.kits.empty() && !notice.app);

    // The menu's dot: until the menu is opened once.
    EXPECT_TRUE (processor->hasNews (true));
    EXPECT_TRUE (processor->hasNews (false));
    processor->dismissUpdates();
    EXPECT_FALSE (processor->hasNews (true));
    EXPECT_FALSE (processor->hasNews (false));
    // What was seen is stored by name and version label, one offer to a line.
    EXPECT_EQ (processor->state_.updatesMenuSeen.get(), "TeskGrande 1.10\nKiru Vazez 1.3.0");

    juce::PopupMenu menu;
    // An item is there beforehand so that the product's items need a separator; the empty menu
    // further down covers the other case.
    menu.addItem ("About...", [] {});
    std::vector<halvek::e2e::MenuEntry> entries;
    processor->addMenuItems (menu, entries);
    juce::StringArray shown;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        shown.add (items.getItem().isSeparator ? "---" : items.getItem().text);
    // Dismissing the news takes away the dot but not the offer: the menu still has the item for
    // updating the program.
    EXPECT_EQ (shown, juce::StringArray ({"About...", "---", "Update Kiru Vazez...", "More from Halvek"}));
    // Just the processor's own items are recorded here; the item added by the test and the
    // separator are not.
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[1].path, "More from Halvek");
    // The old instance would keep its ready catalogue, so it goes before the file is deleted and a
    // new one has to look for it.
    processor.reset();

    // With no catalogue there is nothing to offer.
    catalogue.deleteFile();
    processor = make();
    ASSERT_TRUE (waitFor (*processor, [&] { return processor->downloads()->listState() == 3; }));
    juce::PopupMenu empty;
    entries.clear();
    processor->addMenuItems (empty, entries);
    EXPECT_EQ (empty.getNumItems(), 1) << "no separator in an empty menu";
    EXPECT_TRUE (processor->kitsWithUpdates().empty());
}

TEST_F (KiruProcessorTest, AKitDownloadedThroughTheProductTickIsInstalledLoadedAndPlays)
{
    // The content server: a playable TeskGroove cut into parts, served by nginx over HTTPS.
    halvek::test::TrustTestAuthority trust;
    const halvek::test::ContentKeyFile key (env.root().getChildFile ("content.key"));
    const auto served = env.root().getChildFile ("served");
    ASSERT_GE (halvek::test::servePlayableKit (served, "TeskGroove", "1.4").parts.size(), 3u);
    // Local objects are destroyed in reverse order, so the processor declared below goes first and
    // the server, key and trust settings outlive its requests.
    halvek::test::NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    ::setenv ("KIRU_CONTENT_MANIFEST", server.url ("content-v26.json").toRawUTF8(), 1);

    auto processor = make();
    processor->setNonRealtime (true);
    // Prepared before any kit is there, so the downloaded kit is loaded into a processor that is
    // already set up for playing.
    processor->prepareToPlay (halvek::sampler::testing::RenderKit::rate, 256);
    ASSERT_TRUE (waitFor (*processor, [&] { return processor->downloads()->listState() == 2; }));
    EXPECT_FALSE (processor->isKitUsable ("TeskGroove"));
    // An empty answer means the download has started; a refusal would come back as text.
    EXPECT_EQ (processor->downloads()->startDownload ("TeskGroove"), "");

    // The product tick pumps the download, records the installed file and loads the kit in use.
    const auto installed = env.kitsFolder().getChildFile ("TeskGroove.hkit");
    // A settled kit alone is not enough: the path must be that of the installed container, so no
    // other kit can satisfy the wait. On a timeout the download's own message is printed.
    ASSERT_TRUE (waitFor (*processor,
                          [&]
                          {
                              const auto* kit = processor->kitHost_.current();
                              return kit != nullptr && halvek::drums::testing::kitSettled (*processor) &&
                                     kit->path == installed.getFullPathName().toStdString();
                          }))
        << processor->downloads()->progress ("TeskGroove").message;
    // State 4 is the one a finished download reports.
    EXPECT_EQ (processor->downloads()->progress ("TeskGroove").state, 4);
    EXPECT_TRUE (processor->isKitUsable ("TeskGroove"));
    EXPECT_EQ (processor->kitVersionText ("TeskGroove"), "v1.4");
    EXPECT_EQ (processor->kitDescriptionPath ("TeskGroove"), installed.getFullPathName());

    const auto sound = run (*processor, 24000, 256, {halvek::drums::testing::noteOn (100, halvek::sampler::testing::RenderKit::kickNote, 110)});
    // The largest absolute value over all channels is used, so the check does not depend on the
    // side or the direction in which the kick swings.
    float peak = 0.0f;
    for (const auto& channel : sound)
        for (const auto value : channel)
            peak = std::max (peak, std::abs (value));
    EXPECT_GT (peak, 0.01f) << "the downloaded kit plays its kick";
}

TEST (KitLists, LocationsNeedAbsolutePathsAndVersionsCompareByParts)
{
    // The first entry is dropped because its path is relative; the second is accepted, with the
    // spaces around its name and path removed.
    const auto locations = halvek::drums::parseKitLocations ("TeskGrande=relative/path\nTeskGroove = /a/b.hkit \n");
    EXPECT_EQ (locations.count ("TeskGrande"), 0u);
    EXPECT_EQ (locations.at ("TeskGroove"), "/a/b.hkit");
    EXPECT_TRUE (halvek::drums::versionIsNewer ("1.10", "1.2"));
    EXPECT_FALSE (halvek::drums::versionIsNewer ("1.2.0", "1.2"));
    EXPECT_EQ (KiruProcessor::moreFromLabel (""), "More from Halvek");
    const juce::String long45 = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI";
    // A long name is shortened in the middle: of 45 characters the first 20 and the last 19 remain
    // around one ellipsis, which makes 40.
    EXPECT_EQ (KiruProcessor::moreFromLabel (long45),
               long45.substring (0, 20) + juce::String::charToString (0x2026) + long45.substring (26));
}
} // namespace
