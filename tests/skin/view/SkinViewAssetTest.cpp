// Audio files for inserts and the play buttons of the skin, driven as a user drives them: files
// dropped through the window's peer onto a drop zone, buttons clicked, the rendered output checked
// against direct convolution and the kit's own take levels.
#include "mixer/inserts/EmbeddedAssets.h"
#include "sampler/samples/testing/WavWriter.h"
#include "skin/widgets/TextLabel.h"
#include "tests/editor/support/PeerMouse.h"
#include "tests/fx/reverb/ConvolutionOracle.h"
#include "tests/skin/view/SkinViewFixture.h"
#include "tests/skin/view/SkinViewWindow.h"

#include <filesystem>

namespace halvek::drums::testing
{
namespace
{
// A desktop window holding the view at its origin, so window, peer and view points agree.
struct AssetViewWindow : test::SkinViewWindow
{
    explicit AssetViewWindow (skin::SkinView& shown) : test::SkinViewWindow (shown) {}

    // Drags the files over the point and lets go, as the system's drag and drop reaches the peer;
    // true when the drop was taken.
    bool dropFiles (const juce::StringArray& files, juce::Point<float> at)
    {
        auto* peer = getPeer();
        if (peer == nullptr)
            return false;
        juce::ComponentPeer::DragInfo info;
        info.files = files;
        info.position = at.roundToInt();
        peer->handleDragMove (info);
        const bool taken = peer->handleDragDrop (info);
        // The peer hands the files over through the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return taken;
    }
};

constexpr int impulseDelay = 37;

class SkinViewAssetTest : public SkinViewTest
{
protected:
    std::string page (const std::string& extra = {}) const
    {
        return R"("pages": [{"id": "main", "background": [{"image": "back"}], "elements": [
                {"type": "dropzone", "id": "irDrop", "rect": [200, 100, 150, 40],
                 "action": "loadAsset slot=master.${ui.irSlot} asset=ir"},
                {"type": "button", "id": "irClear", "text": "Clear", "rect": [200, 160, 60, 20],
                 "action": "clearAsset slot=master.${ui.irSlot} asset=ir"},
                {"type": "hitbox", "id": "playKick", "rect": [20, 200, 40, 20], "action": "audition trigger=kick velocity=30"},
                {"type": "hitbox", "id": "playNothing", "rect": [80, 200, 40, 20], "action": "audition trigger=nothing"})" +
               extra + R"(]}])";
    }

    // An impulse-response reverb, fully wet, appended to the master chain; answers its slot.
    int addReverb()
    {
        auto chains = processor->inserts_.chains();
        auto& master = chains["master"];
        master.push_back ({901, "ir_reverb", false, {{"mix", 1.0f}}, 1, {}});
        processor->inserts_.setStates (chains, "Add insert");
        return (int)master.size() - 1;
    }

    const InsertState& masterInsert (int slot)
    {
        return processor->inserts_.chains().at ("master").at ((std::size_t)slot);
    }

    // A single unit impulse `impulseDelay` samples in, as a 32-bit float WAV at the kit's rate.
    juce::File writeImpulse (const juce::String& name)
    {
        std::vector<float> samples (impulseDelay + 64, 0.0f);
        samples[impulseDelay] = 1.0f;
        sampler::testing::WavSpec spec;
        spec.bits = 32;
        spec.formatTag = 3;
        spec.rate = RenderKit::rate;
        const auto file = env.root().getChildFile (name);
        sampler::testing::writeWav (file.getFullPathName().toStdString(), {samples}, spec);
        return file;
    }

    // The master's left channel over one soft kick hit, after silence long enough for a new
    // response to finish fading in and the previous tail to end.
    std::vector<float> kickHit()
    {
        run (*processor, RenderKit::sampleFrames + 8192, 1024);
        const auto out = run (*processor, 4096, 256, {noteOn (0, RenderKit::kickNote, 30)});
        return out[0];
    }

    static double worstDifference (const std::vector<float>& actual, const std::vector<double>& expected)
    {
        double worst = 0.0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max (worst, std::fabs ((double)actual[i] - expected[i]));
        return worst;
    }

    std::vector<juce::String> noticeMessages() const
    {
        std::vector<juce::String> messages;
        for (const auto& notice : processor->notices_.queued())
            messages.push_back (notice.title + " | " + notice.message);
        return messages;
    }
};

TEST_F (SkinViewAssetTest, AnImpulseDroppedOnTheZoneLoadsIntoTheReverbAndTheRenderIsTheDryHitConvolvedWithIt)
{
    // The dry hits first: the kick alternates between two takes, so both are kept.
    const auto dryA = kickHit(), dryB = kickHit();
    ASSERT_GT (*std::max_element (dryA.begin(), dryA.end()), 0.1f);

    const int slot = addReverb();
    auto view = makeView (readSkin (page()));
    view->setVar ("ui.irSlot", std::to_string (slot));
    AssetViewWindow window (*view);
    const auto impulse = writeImpulse ("room.wav");
    ASSERT_TRUE (window.dropFiles ({impulse.getFullPathName()}, window.centreOf ("irDrop")));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (impulse.loadFileAsData (bytes));
    EXPECT_EQ (masterInsert (slot).assets.at ("ir"), assetContentId (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (processor->state_.undoLabels()[processor->state_.undoLabels().size() - 1],
               "Load impulse response");

    // The reverb scales any single impulse to 0.25 (its loudest channel carries energy 1/16) and
    // blocks DC in the wet path; fully wet, the output is the dry hit delayed and scaled so.
    std::vector<float> h (impulseDelay + 1, 0.0f);
    h[impulseDelay] = 0.25f;
    const int n = (int)dryA.size();
    const auto expectedA = fx::test::dcBlocked (fx::test::directConvolution (dryA, h, n), RenderKit::rate);
    const auto expectedB = fx::test::dcBlocked (fx::test::directConvolution (dryB, h, n), RenderKit::rate);
    // The same hits without the delay: what a response loaded at the wrong place would give.
    std::vector<float> undelayed (1, 0.25f);
    const auto wrongA = fx::test::dcBlocked (fx::test::directConvolution (dryA, undelayed, n), RenderKit::rate);
    const auto wrongB = fx::test::dcBlocked (fx::test::directConvolution (dryB, undelayed, n), RenderKit::rate);
    // The partitioned convolution runs in single-precision FFTs: a few parts in 10^5 of the level.
    for (int hit = 0; hit < 2; ++hit)
    {
        const auto wet = kickHit();
        const double error = std::min (worstDifference (wet, expectedA), worstDifference (wet, expectedB));
        EXPECT_LT (error, 1e-4) << "hit " << hit;
        EXPECT_GT (std::min (worstDifference (wet, wrongA), worstDifference (wet, wrongB)), 0.02) << "hit " << hit;
    }
    EXPECT_TRUE (noticeMessages().empty());
}

TEST_F (SkinViewAssetTest, DamagedHugeOrForeignFilesAreRefusedWithANoticeAndLeaveTheSlotAsItWas)
{
    const int slot = addReverb();
    auto view = makeView (readSkin (page()));
    view->setVar ("ui.irSlot", std::to_string (slot));
    AssetViewWindow window (*view);

    const auto text = env.root().getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("these are not samples"));
    const auto huge = env.root().getChildFile ("huge.wav");
    ASSERT_TRUE (huge.replaceWithData ("RIFF", 4));
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), maxEmbeddedAssetBytes + 1); // sparse
    const auto cut = env.root().getChildFile ("cut.wav");
    const auto whole = writeImpulse ("whole.wav");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), 30)); // the header breaks off

    const auto undoSteps = processor->state_.undoLabels().size();
    struct Case
    {
        juce::File file;
        juce::String problem;
    };
    for (const auto& c : {Case{text, "not an audio file that can be played"}, Case{huge, "larger than 64 MB"},
                          Case{cut, "not an audio file that can be played"}})
    {
        SCOPED_TRACE (c.file.getFileName());
        ASSERT_TRUE (window.dropFiles ({c.file.getFullPathName()}, window.centreOf ("irDrop")));
        EXPECT_TRUE (masterInsert (slot).assets.empty());
        const auto messages = noticeMessages();
        EXPECT_NE (std::find (messages.begin(), messages.end(),
                              "Impulse response not loaded | " + c.file.getFullPathName() + ": " + c.problem),
                   messages.end());
    }
    EXPECT_EQ (processor->state_.undoLabels().size(), undoSteps);

    // Two files at once, or a file of another kind, are not taken at all.
    EXPECT_FALSE (
        window.dropFiles ({whole.getFullPathName(), whole.getFullPathName()}, window.centreOf ("irDrop")));
    const auto midi = env.root().getChildFile ("groove.mid");
    ASSERT_TRUE (midi.replaceWithText ("MThd"));
    EXPECT_FALSE (window.dropFiles ({midi.getFullPathName()}, window.centreOf ("irDrop")));
    EXPECT_TRUE (masterInsert (slot).assets.empty());
}

TEST_F (SkinViewAssetTest, TheZonesClickChoosesAFileThroughTheHookClearRemovesItAndUndoBringsItBack)
{
    const int slot = addReverb();
    auto view = makeView (readSkin (page()));
    view->setVar ("ui.irSlot", std::to_string (slot));
    std::function<void (const juce::File&)> pending;
    view->chooseFile = [&] (std::function<void (const juce::File&)> completion)
    { pending = std::move (completion); };
    AssetViewWindow window (*view);

    window.mouse.click (window.centreOf ("irDrop"));
    ASSERT_TRUE (pending != nullptr);
    pending (juce::File()); // cancelled
    EXPECT_TRUE (masterInsert (slot).assets.empty());

    const auto impulse = writeImpulse ("hall.wav");
    window.mouse.click (window.centreOf ("irDrop"));
    pending (impulse);
    const auto id = masterInsert (slot).assets.at ("ir");
    EXPECT_FALSE (id.empty());

    window.mouse.click (window.centreOf ("irClear"));
    EXPECT_TRUE (masterInsert (slot).assets.empty());
    EXPECT_EQ (processor->state_.undoLabels()[processor->state_.undoLabels().size() - 1],
               "Clear impulse response");
    processor->state_.undo();
    EXPECT_EQ (masterInsert (slot).assets.at ("ir"), id);

    // A stale slot (the chain no longer reaches it) changes nothing.
    view->setVar ("ui.irSlot", "7");
    const auto steps = processor->state_.undoLabels().size();
    window.mouse.click (window.centreOf ("irClear"));
    EXPECT_EQ (processor->state_.undoLabels().size(), steps);
    EXPECT_EQ (masterInsert (slot).assets.at ("ir"), id);
}

TEST_F (SkinViewAssetTest, APieceButtonPlaysItsTriggerThroughTheProcessorAndFlashesItsKey)
{
    auto view = makeView (readSkin (page()));
    AssetViewWindow window (*view);
    run (*processor, 4096, 256);
    const auto flashes = processor->keyNoteOns[RenderKit::kickNote].load();

    window.mouse.click (window.centreOf ("playNothing"));
    auto out = run (*processor, 2048, 256);
    EXPECT_EQ (*std::max_element (out[0].begin(), out[0].end()), 0.0f)
        << "a trigger the kit lacks plays nothing";

    window.mouse.click (window.centreOf ("playKick"));
    out = run (*processor, 2048, 256);
    const auto found = onsets (out[0]);
    ASSERT_EQ (found.size(), 1u);
    const float level = out[0][(std::size_t)found[0] + 500];
    EXPECT_TRUE (level == kickLevel (0, 0) || level == kickLevel (0, 1)) << level;
    EXPECT_EQ (processor->keyNoteOns[RenderKit::kickNote].load(), flashes + 1);
}
TEST_F (SkinViewAssetTest, TheReinstallButtonCallsTheSurfacesHookAndTheCaptionTextShowsTheKitsCaption)
{
    int reinstalls = 0;
    processor->surface.reinstallGrooves = [&] { ++reinstalls; };
    processor->surface.kitCaption = "KIT V1.2";
    auto view = makeView (readSkin (page (R"(,
        {"type": "button", "id": "reinstall", "text": "Reinstall", "rect": [20, 240, 80, 20], "action": "reinstallGrooves"},
        {"type": "text", "id": "caption", "rect": [120, 240, 120, 20], "source": "kitCaption"})")));
    AssetViewWindow window (*view);
    view->refresh();
    auto* caption = dynamic_cast<skin::TextLabel*> (&test::requireByTestId (*view, "caption"));
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->text, "KIT V1.2");

    const auto revision = processor->surface.grooveRevision;
    window.mouse.click (window.centreOf ("reinstall"));
    EXPECT_EQ (reinstalls, 1);
    EXPECT_NE (processor->surface.grooveRevision, revision) << "the library is listed afresh";
    processor->surface.reinstallGrooves = nullptr;
    window.mouse.click (window.centreOf ("reinstall"));
    EXPECT_EQ (reinstalls, 1);
}
TEST_F (SkinViewAssetTest, ResetCurvesEmptiesEveryVelocityCurveAsOneStepAndKeepsTrimsAndStems)
{
    auto view = makeView (readSkin (page (R"(,
        {"type": "button", "id": "reset", "text": "Reset", "rect": [20, 240, 80, 20], "action": "resetCurves"})")));
    AssetViewWindow window (*view);
    auto edited = processor->tweaks_.tweakSet();
    edited.trims["kick"] = -4.5f;
    edited.stems["kick.close"] = {-3.0f, true, 1.5f};
    edited.curves["kick"] = {40, true};
    edited.curves["crash"] = {-20, true};
    processor->tweaks_.apply (edited, "Edit");
    const auto steps = processor->state_.undoLabels().size();

    window.mouse.click (window.centreOf ("reset"));
    const auto& after = processor->tweaks_.tweakSet();
    EXPECT_TRUE (after.curves.empty());
    EXPECT_EQ (after.trims, edited.trims);
    EXPECT_EQ (after.stems, edited.stems);
    EXPECT_EQ (processor->state_.undoLabels().size(), steps + 1);
    EXPECT_EQ (processor->state_.undoLabels()[processor->state_.undoLabels().size() - 1], "Reset curves");

    // Nothing left to reset: no further step.
    window.mouse.click (window.centreOf ("reset"));
    EXPECT_EQ (processor->state_.undoLabels().size(), steps + 1);
    processor->state_.undo();
    EXPECT_EQ (processor->tweaks_.tweakSet().curves, edited.curves);
}
} // namespace
} // namespace halvek::drums::testing
