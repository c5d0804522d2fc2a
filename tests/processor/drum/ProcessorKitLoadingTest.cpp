// Kit loads through the processor and its kit host's threads: a piece's velocity curve reaching
// every trigger of the piece, a prepare from a host thread that is not the message thread, the kit
// folders rescanned only when their listing changed, a custom kit's pieces found by kit name, and
// the sample files of a kit that is downloading left alone by the two-second check.
#include "tests/processor/drum/DrumFixture.h"
#include "tests/processor/drum/SettleKit.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
class ProcessorKitLoading : public DrumProcessorTest
{
protected:
    std::unique_ptr<TestDrumProcessor> loadedProcessor (const std::string& kitName)
    {
        auto processor = makeProcessor (512);
        processor->loadKit (kitFile (kitName));
        EXPECT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
        return processor;
    }

    // The master's left channel 2048 frames after the note, played at frame 0 with the velocity.
    float levelOf (DrumProcessor& processor, int note, int velocity)
    {
        const auto out = run (processor, 4096, 512, {noteOn (0, note, velocity)});
        run (processor, RenderKit::sampleFrames + 4096, 4096); // until it has ended
        return out[0][2048];
    }

    bool listed (const DrumProcessor& processor, const std::string& name) const
    {
        const auto& entries = processor.kitList_.entries;
        return std::any_of (entries.begin(), entries.end(),
                            [&] (const KitEntry& e) { return e.name == name; });
    }
};

// A product kit reported at a place its file has left (an answer from before it moved) while a
// kit of its name is in a kit folder: the kit is found by its name and loaded, where the settings
// used to be sent between the two places without end.
TEST_F (ProcessorKitLoading, AKitReportedWhereItsFileIsGoneIsFoundByItsNameAndLoaded)
{
    struct ReportingAGonePlace : TestDrumProcessor
    {
        using TestDrumProcessor::TestDrumProcessor;
        juce::String gone;
        juce::String productKitLocation (const juce::String& name) override
        {
            return name == "Kit B" ? gone : juce::String();
        }
    };
    writeKit ("Kit B", [] (Json&) {});
    auto processor = std::make_unique<ReportingAGonePlace> (testProduct());
    processor->gone = env.root().getChildFile ("gone").getChildFile ("Kit B.json").getFullPathName();
    processor->setNonRealtime (true);
    processor->prepareToPlay (RenderKit::rate, 512);
    processor->refreshKitList();

    processor->state_.kitName.set ("Kit B");
    processor->state_.kitPath.set (processor->gone);
    EXPECT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    EXPECT_EQ (processor->state_.kitPath.get(), kitFile ("Kit B"));
    ASSERT_NE (processor->kitHost_.current(), nullptr);
    EXPECT_EQ (juce::String (processor->kitHost_.current()->path), kitFile ("Kit B"));
}

TEST_F (ProcessorKitLoading, AHiHatCurveChangesTheLevelOfEveryTriggerOfTheHiHatAndOfNoOther)
{
    // Hi-hat hits follow their velocity in level; the hi-hat's curve has a name of its own, which
    // the pedal controller shares.
    writeKit ("Kit A",
              [] (Json& json)
              {
                  for (auto& piece : json["pieces"])
                  {
                      piece["velocityVolume"] = 1.0;
                      if (piece["id"] == "hihat")
                          piece["velocityCurve"] = "hh";
                  }
                  for (auto& trigger : json["triggers"])
                      if (trigger["id"] == "hat_pedal")
                          trigger["velocityCurve"] = "hh";
                  json["mappings"][0]["notes"]["hat_closed"] = {42};
                  json["mappings"][0]["notes"]["hat_open"] = {46};
              });
    auto processor = loadedProcessor ("Kit A");

    // Closed, open, the pedal (its controller at 0 plays the closed hi-hat), the tip; and the kick.
    const std::vector<int> hiHat{42, 46, RenderKit::hatNote, RenderKit::tipNote};
    constexpr int velocity = 40;
    std::map<int, float> flat;
    for (const int note : hiHat)
        flat[note] = levelOf (*processor, note, velocity);
    // The kick's two takes alternate: both are heard before and after.
    const std::pair kick{levelOf (*processor, RenderKit::kickNote, velocity),
                         levelOf (*processor, RenderKit::kickNote, velocity)};

    processor->surface.setStateValue ("piece:hihat.curveOn", 1.0f);
    processor->surface.setStateValue ("piece:hihat.curve", 50.0f);
    run (*processor, 512, 512);

    // One curve for the whole piece: every hit of it moves by the same factor, soft hits louder.
    const double ratio = levelOf (*processor, hiHat.front(), velocity) / flat[hiHat.front()];
    EXPECT_GT (ratio, 1.2);
    for (const int note : hiHat)
    {
        ASSERT_GT (flat[note], 0.0f) << note;
        EXPECT_NEAR (levelOf (*processor, note, velocity) / flat[note], ratio, 1e-3 * ratio) << note;
    }
    EXPECT_EQ (levelOf (*processor, RenderKit::kickNote, velocity), kick.first);
    EXPECT_EQ (levelOf (*processor, RenderKit::kickNote, velocity), kick.second);
}

TEST_F (ProcessorKitLoading, APrepareFromAHostThreadReloadsTheKitOnTheMessageThread)
{
    writeKit ("Kit A", [] (Json&) {});
    auto processor = loadedProcessor ("Kit A"); // offline: a prepare waits for the kit
    ASSERT_EQ (processor->kitHost_.current()->sampleRate, RenderKit::rate);

    std::mutex mutex;
    std::vector<std::thread::id> loadThreads;
    processor->kitHost_.startHook = [&, start = processor->kitHost_.startHook] (const std::string& path)
    {
        {
            const std::lock_guard lock (mutex);
            loadThreads.push_back (std::this_thread::get_id());
        }
        return start (path);
    };

    std::atomic<bool> prepared{false}, busyAfter{true};
    std::thread host (
        [&]
        {
            processor->prepareToPlay (44100.0, 512);
            busyAfter = processor->kitBusy();
            prepared = true;
        });
    // The message loop runs meanwhile, and the processor's timer ticks in it.
    const bool done = test::runMessageLoopUntil ([&] { return prepared.load(); }, std::chrono::seconds (60));
    host.join();
    ASSERT_TRUE (done);

    EXPECT_FALSE (busyAfter.load()) << "offline, the prepare returns once the kit has loaded";
    EXPECT_EQ (processor->kitHost_.current()->sampleRate, 44100.0);
    const std::lock_guard lock (mutex);
    EXPECT_EQ (loadThreads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F (ProcessorKitLoading, AKitLoadRescansTheKitFoldersOnlyWhenTheirListingChanged)
{
    writeKit ("Kit A", [] (Json&) {});
    writeKit ("Kit B", [] (Json&) {});
    auto processor = makeProcessor (512);
    ASSERT_TRUE (listed (*processor, "Kit A"));

    // Another kit file beside Kit A, its folder's time put back: the listing is as it was.
    const auto folder = env.kitsFolder().getChildFile ("Kit A");
    const auto time = folder.getLastModificationTime();
    auto other = Json::parse (juce::File (kitFile ("Kit A")).loadFileAsString().toStdString());
    other["name"] = "Other Kit";
    ASSERT_TRUE (folder.getChildFile ("Other.json").replaceWithText (juce::String (other.dump())));
    ASSERT_TRUE (folder.setLastModificationTime (time));

    processor->loadKit (kitFile ("Kit A"));
    ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    EXPECT_FALSE (listed (*processor, "Other Kit")) << "the headers were read again";

    // A new kit folder changes the listing: the next load finds both.
    writeKit ("Kit C", [] (Json&) {});
    processor->loadKit (kitFile ("Kit B"));
    ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    EXPECT_TRUE (listed (*processor, "Other Kit"));
    EXPECT_TRUE (listed (*processor, "Kit C"));
}
TEST_F (ProcessorKitLoading, ACustomKitTakesPiecesFromTheKitOfThatNameAndNeverFromACustomKit)
{
    // The source kit's folder and file are named otherwise than the kit.
    const auto source = env.kitsFolder().getChildFile ("base");
    ASSERT_TRUE (source.createDirectory());
    ASSERT_TRUE (env.root().getChildFile ("Samples").copyDirectoryTo (source.getChildFile ("Samples")));
    auto base = RenderKit::document();
    base["name"] = "Grand Base";
    sampler::testing::writeTextFile (source.getChildFile ("base-v2.json").getFullPathName().toStdString(),
                                     base.dump (2));

    const auto custom = [&] (const std::string& folder, const std::string& name, const std::string& from)
    {
        const Json text = {{"format", "halvek-custom-kit"},
                           {"version", 1},
                           {"name", name},
                           {"pieces", {{{"id", "kick"}, {"from", {{"kit", from}, {"piece", "kick"}}}}}}};
        ASSERT_TRUE (env.kitsFolder().getChildFile (folder).createDirectory());
        sampler::testing::writeTextFile (kitFile (folder).toStdString(), text.dump (2));
    };
    // A custom kit of the same name, listed before the source kit.
    custom ("A Custom", "Grand Base", "Nope");
    custom ("Mixed", "Mixed", "Grand Base");

    auto processor = makeProcessor (512);
    processor->loadKit (kitFile ("Mixed"));
    ASSERT_TRUE (settleKit (*processor)) << processor->kitHost_.lastError();
    ASSERT_EQ (processor->state_.kitName.get(), "Mixed");
    EXPECT_GT (levelOf (*processor, RenderKit::kickNote, 100), 0.1f) << "the kick of Grand Base plays";
}

// A product that is downloading the kit it plays while `downloading` says so.
class DownloadingProcessor : public TestDrumProcessor
{
public:
    DownloadingProcessor() : TestDrumProcessor (testProduct()) {}
    bool downloading = false;

protected:
    bool kitDownloading() override { return downloading; }
};

TEST_F (ProcessorKitLoading, ChangedSampleFilesAreNotReadAgainWhileTheProductDownloadsTheKit)
{
    writeKit ("Kit A", [] (Json&) {});
    DownloadingProcessor processor;
    processor.parameters.humanize->setValueNotifyingHost (0.0f);
    processor.setNonRealtime (true);
    processor.prepareToPlay (RenderKit::rate, 512);
    processor.loadKit (kitFile ("Kit A"));
    ASSERT_TRUE (settleKit (processor)) << processor.kitHost_.lastError();
    auto& engine = *processor.kitHost_.current()->engine;
    const auto crashSlot = [&] { return engine.pieceSlots[1].load(); };
    auto* before = crashSlot();

    // A crash sample rewritten, with a later time than any the kit had.
    const auto sample = env.kitsFolder().getChildFile ("Kit A/Samples/crash/std/v1_r1_c_close.wav");
    ASSERT_TRUE (sample.existsAsFile());
    sampler::testing::WavSpec spec;
    spec.bits = 24;
    spec.rate = RenderKit::rate;
    sampler::testing::writeWav (sample.getFullPathName().toStdString(),
                                {std::vector<float> ((std::size_t)RenderKit::sampleFrames, 0.5f)}, spec);
    ASSERT_TRUE (
        sample.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (30)));

    processor.downloading = true;
    for (int tick = 0; tick < 45; ++tick)
        processor.tick();
    EXPECT_EQ (crashSlot(), before) << "two-second checks while the kit downloads";

    processor.downloading = false;
    ASSERT_TRUE (tickProcessorUntil (
        processor, [&] { return crashSlot() != before; }, std::chrono::seconds (30)))
        << "the check after the download prepares the crash again";
}
} // namespace
} // namespace halvek::drums::testing
