// The keys strip over a processor playing the render kit: a click on a key is heard through
// processBlock and lights the key; right-click reassigns; note learn takes a played key; the Learn
// pill learns the pedal's controller; the pedal moves the hi-hat openness the render uses.
#include "editor/menu/MenuAutomation.h"
#include "grooves/surface/KeyColours.h"
#include "tests/editor/keys/StripHost.h"
#include "tests/processor/drum/DrumFixture.h"
#include "tests/support/MessageLoop.h"

namespace halvek::drums::testing
{
namespace
{
class KeysStripTest : public DrumProcessorTest
{
protected:
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        processor = makeProcessor (256);
        processor->loadKit (juce::String (kitPath()));
        ASSERT_TRUE (processor->waitForKit (60.0));
        ASSERT_NE (processor->kitHost_.current(), nullptr) << processor->kitHost_.lastError();
        host = std::make_unique<StripHost> (*processor, 1100, 96);
        tick();
    }
    void TearDown() override
    {
        host.reset(); // before the processor it shows
        processor.reset();
    }

    void tick (double ms = 16.0)
    {
        now += ms;
        host->strip.tick (now);
    }
    // One block of 256 frames through processBlock, with host MIDI when given; answers the left channel.
    std::vector<float> block (std::vector<HostEvent> events = {})
    {
        return run (*processor, 256, 256, std::move (events))[0];
    }

    juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p, float scale = 1.0f)
    {
        return image.getPixelAt ((int)(p.x * scale), (int)(p.y * scale));
    }

    std::unique_ptr<TestDrumProcessor> processor;
    std::unique_ptr<StripHost> host;
    double now = 1000.0;
};

// The palette colour mixed toward white by a, computed channel by channel.
juce::Colour mixedTowardWhite (std::uint32_t argb, float a)
{
    const auto mix = [a] (int c)
    { return (juce::uint8)juce::roundToInt ((float)c + (255.0f - (float)c) * a); };
    return juce::Colour (mix ((int)(argb >> 16) & 0xff), mix ((int)(argb >> 8) & 0xff),
                         mix ((int)argb & 0xff));
}

bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance &&
           std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

TEST_F (KeysStripTest, AClickedKeySoundsItsPieceThroughTheProcessorAndLightsWhileItSounds)
{
    auto& strip = host->strip;
    EXPECT_EQ (strip.labels[RenderKit::kickNote], "kick") << "the kit names its triggers by id";
    EXPECT_EQ (strip.colours[RenderKit::kickNote], 1) << "the kick is red";

    // A soft hit near the top of the key, a hard one near its bottom: the kit's two layers.
    host->press (host->key (RenderKit::kickNote, 0.1f));
    auto soft = block();
    host->release (host->key (RenderKit::kickNote, 0.1f));
    const auto between = block();
    tick();
    EXPECT_EQ (processor->keyNoteOns[RenderKit::kickNote].load(), 1);
    EXPECT_GT (strip.litUntilMs[RenderKit::kickNote], now) << "the key lights while its hit sounds";
    EXPECT_EQ (strip.lastHitNote, RenderKit::kickNote);
    const auto image = host->snapshot (1.0f);
    EXPECT_TRUE (near (pixelAt (image, host->key (RenderKit::kickNote, 0.3f)), juce::Colour (keyPalette[1])))
        << "a lit coloured key shows the pure palette colour";

    const auto onsetsSoft = onsets (soft);
    ASSERT_FALSE (onsetsSoft.empty()) << "the click sounds the kick";
    const float softLevel = soft[(std::size_t)onsetsSoft.front() + 8];
    EXPECT_TRUE (softLevel == kickLevel (0, 0) || softLevel == kickLevel (0, 1)) << softLevel;

    host->press (host->key (RenderKit::kickNote, 0.95f));
    auto hard = block();
    host->release (host->key (RenderKit::kickNote, 0.95f));
    const auto onsetsHard = onsets (hard);
    ASSERT_FALSE (onsetsHard.empty());
    // The soft hit's flat sample still sounds under the hard one: the jump is the new hit.
    const auto at = (std::size_t)onsetsHard.front();
    const float hardLevel = hard[at + 8] - (at > 0 ? hard[at - 1] : between.back());
    EXPECT_TRUE (std::abs (hardLevel - kickLevel (1, 0)) < 1e-3f ||
                 std::abs (hardLevel - kickLevel (1, 1)) < 1e-3f)
        << hardLevel;

    // 140 ms later the light is out; the pointer still over the key mixes it 30% toward white.
    tick();
    tick (200.0);
    EXPECT_EQ (strip.litUntilMs[RenderKit::kickNote], 0.0);
    const auto after = host->snapshot (1.0f);
    EXPECT_TRUE (near (pixelAt (after, host->key (RenderKit::kickNote, 0.3f)),
                       mixedTowardWhite (keyPalette[1], 0.3f)));
    EXPECT_EQ (strip.statusText, juce::String (juce::CharPointer_UTF8 ("C1 \xc2\xb7 kick")));
}

// Notes down where the window's peer paints over it: a transparent layer over the whole host.
class PaintedArea : public juce::Component
{
public:
    PaintedArea()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }
    void paint (juce::Graphics& g) override { painted = painted.getUnion (g.getClipBounds()); }
    juce::Rectangle<int> painted;
};

TEST_F (KeysStripTest, APressedKeyIsRepaintedAtOnceWithoutTheKeyboardsOwnTimer)
{
    auto& keyboard = host->strip.keyboard;
    // JUCE's keyboard derives privately from juce::Timer: a C-style cast reaches it.
    EXPECT_FALSE (((juce::Timer&)keyboard).isTimerRunning()) << "nothing polls the keyboard's state";

    PaintedArea layer;
    host->addAndMakeVisible (layer);
    layer.setBounds (host->getLocalBounds());
    auto* peer = host->getPeer();
    ASSERT_NE (peer, nullptr);

    const auto keyArea = host->getLocalArea (&keyboard, keyboard.getRectangleForKey (RenderKit::kickNote))
                             .getSmallestIntegerContainer();
    const auto paintsKey = [&] (auto&& action)
    {
        peer->performAnyPendingRepaintsNow();
        // The display answers a shared-memory put before the peer paints again.
        test::runMessageLoopFor (std::chrono::milliseconds (60));
        layer.painted = {};
        action();
        // What the action asked for is painted as soon as the display has answered the peer's last
        // put, which a loaded machine may take longer than the wait above to do. Nothing here asks
        // for a paint later: the keyboard's own timer is off.
        return test::runMessageLoopUntil (
            [&]
            {
                peer->performAnyPendingRepaintsNow();
                return layer.painted.contains (keyArea.reduced (1));
            },
            std::chrono::seconds (10));
    };
    ASSERT_TRUE (paintsKey ([&] { layer.repaint(); })) << "the window paints what is asked at once";
    host->move (host->key (RenderKit::kickNote, 0.3f));
    EXPECT_TRUE (paintsKey ([&] { host->press (host->key (RenderKit::kickNote, 0.3f)); })) << "going down";
    EXPECT_TRUE (paintsKey ([&] { host->release (host->key (RenderKit::kickNote, 0.3f)); })) << "coming up";
    host->removeChildComponent (&layer);
}

TEST_F (KeysStripTest, HoveringAKeyNamesItAndAVelocityOfZeroStillPlays)
{
    auto& strip = host->strip;
    host->move (host->key (RenderKit::crashNote, 0.3f));
    EXPECT_EQ (strip.hoveredNote, RenderKit::crashNote);
    EXPECT_EQ (strip.keyboard.getTooltip(), juce::String (juce::CharPointer_UTF8 ("C#2 \xc2\xb7 crash")));
    tick();
    EXPECT_EQ (strip.statusText, strip.keyboard.getTooltip());

    // A note-on of velocity 0 would be a note-off: the strip sends it as 1.
    strip.keyboardState.noteOn (1, 60, 0.0f);
    block();
    strip.keyboardState.noteOff (1, 60, 0.0f);
    EXPECT_EQ (processor->keyNoteOns[60].load(), 1);
}

TEST_F (KeysStripTest, ARightClickPlaysNothingAndItsMenuAssignsTheKeyToAPiece)
{
    auto& strip = host->strip;
    host->press (host->key (60), true);
    host->release (host->key (60));
    block();
    EXPECT_EQ (processor->keyNoteOns[60].load(), 0) << "a right-click plays nothing";
    const auto& entries = e2e::openMenuEntries();
    ASSERT_FALSE (entries.empty()) << "the assign menu is open";
    const auto crashNote2 =
        std::find_if (entries.begin(), entries.end(),
                      [] (const auto& e) { return e.path.endsWith ("/crash/Note 2: ----"); });
    ASSERT_NE (crashNote2, entries.end()) << [&]
    {
        juce::String all;
        for (const auto& e : entries)
            all << e.path << "\n";
        return all;
    }();
    EXPECT_TRUE (std::none_of (entries.begin(), entries.end(),
                               [] (const auto& e) { return e.path.startsWith ("Remove from"); }));
    crashNote2->action();
    juce::PopupMenu::dismissAllActiveMenus();
    tick();
    EXPECT_EQ (strip.labels[60], "crash") << "the map now plays the crash on C3";

    // The key played by the crash offers its removal.
    host->press (host->key (60), true);
    host->release (host->key (60));
    const auto removal = std::find_if (e2e::openMenuEntries().begin(), e2e::openMenuEntries().end(),
                                       [] (const auto& e) { return e.path == "Remove from crash"; });
    ASSERT_NE (removal, e2e::openMenuEntries().end());
    removal->action();
    tick();
    EXPECT_EQ (strip.labels[60], "");
}

TEST_F (KeysStripTest, TheDrumMapChooserBringsBackTheKitsMap)
{
    auto& strip = host->strip;
    processor->surface.drumMaps.assign ("kick", 0, 60);
    tick();
    EXPECT_EQ (strip.labels[60], "kick");
    EXPECT_EQ (strip.labels[RenderKit::kickNote], "");

    host->clickOn ("keys.map");
    const auto entries = e2e::openMenuEntries();
    ASSERT_EQ (entries.size(), 1u) << "the kit's one map, no user maps";
    EXPECT_EQ (entries[0].path, "default");
    entries[0].action(); // the switch is posted to the message thread
    EXPECT_TRUE (halvek::test::runMessageLoopUntil (
        [&]
        {
            tick();
            return strip.labels[60].empty();
        }));
    EXPECT_EQ (strip.labels[RenderKit::kickNote], "kick");
    EXPECT_EQ (strip.mapChoice.getTooltip(), "Drum map: default");
}

TEST_F (KeysStripTest, NoteLearnAssignsAPlayedNoteAndTheStripShowsIt)
{
    processor->surface.drumMaps.toggleNoteLearn ("crash", 1);
    block ({noteOn (0, 62, 100)}); // a note played on the user's keyboard
    processor->tick();             // the processor's tick completes the learn with it
    tick();
    EXPECT_EQ (processor->surface.drumMaps.notesOf ("crash").second, 62);
    EXPECT_EQ (host->strip.labels[62], "crash");
    EXPECT_EQ (host->strip.colours[62], host->strip.colours[RenderKit::crashNote]);
}

TEST_F (KeysStripTest, TheLearnPillLearnsThePedalControllerAndBlinks)
{
    auto& strip = host->strip;
    EXPECT_EQ (strip.shownCC, RenderKit::pedalController);
    host->clickOn ("keys.learn");
    EXPECT_TRUE (processor->surface.drumMaps.ccLearnPending);
    now = 10000.0; // a lit half of the blink
    tick (0.0);
    EXPECT_TRUE (strip.learnBlink);
    EXPECT_TRUE (strip.learnPill.on);
    tick (300.0);
    EXPECT_FALSE (strip.learnBlink);

    block ({{0, 0xB0, 11, 40}});
    processor->tick();
    tick();
    EXPECT_FALSE (processor->surface.drumMaps.ccLearnPending);
    EXPECT_EQ (strip.shownCC, 11) << "the moved controller becomes the pedal's";
    EXPECT_EQ (processor->state_.hihatCC.get(), 11);

    host->clickOn ("keys.invert");
    tick();
    EXPECT_TRUE (processor->state_.invertCC.get());
    EXPECT_TRUE (strip.inverted);
    EXPECT_TRUE (strip.invertPill.on);
}

TEST_F (KeysStripTest, ThePedalMovesTheHiHatOpennessTheRenderUses)
{
    auto& pedal = host->strip.pedal;
    const auto& engine = *processor->kitHost_.current()->engine;
    const auto bottom = host->at (pedal, {pedal.getWidth() / 2.0f, pedal.getHeight() - 7.0f});
    host->press (bottom);
    host->drag (bottom.translated (0.0f, -20.0f));
    const int value = (int)pedal.getValue();
    ASSERT_GT (value, 0) << "dragging up opens";
    block();
    EXPECT_EQ (processor->lastHihatValue.load(), value);
    EXPECT_EQ (engine.triggerState.pedalPosition, value)
        << "the render plays the hi-hat at the pedal's value";
    processor->lastHihatValue = 3;
    tick();
    EXPECT_EQ ((int)pedal.getValue(), value) << "while held, the tick leaves the pedal alone";
    host->release (bottom.translated (0.0f, -20.0f));

    // A pedal moved elsewhere (a hardware pedal) shows on the strip.
    block ({{0, 0xB0, RenderKit::pedalController, 90}});
    tick();
    EXPECT_EQ ((int)pedal.getValue(), 90);
}

// The separator columns around the right edge of a white key on a row below the black keys.
int separatorColumns (const juce::Image& image, float edgeX, float y, float scale)
{
    int count = 0;
    for (int x = (int)((edgeX - 3.0f) * scale); x <= (int)((edgeX + 3.0f) * scale); ++x)
        count += near (image.getPixelAt (x, (int)(y * scale)), juce::Colour (0xff2c2f34), 4);
    return count;
}

TEST_F (KeysStripTest, SnapshotsAtScaleOneAndTwoDrawTheMapInItsColours)
{
    processor->state_.keyIcons.set (true);
    tick();
    EXPECT_TRUE (host->strip.showIcons);
    const auto one = host->snapshot (1.0f), two = host->snapshot (2.0f);
    EXPECT_EQ (two.getWidth(), 2 * one.getWidth());
    EXPECT_EQ (two.getHeight(), 2 * one.getHeight());
    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("HALVEK_SNAPSHOTS", {});
        folder.isNotEmpty())
        for (const auto& [image, name] :
             {std::pair{one, "keys-strip-1x.png"}, std::pair{two, "keys-strip-2x.png"}})
        {
            juce::FileOutputStream out (juce::File (folder).getChildFile (name));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (image, out);
        }

    // An unlit, unhovered coloured key is its colour 45% toward white at both scales; a key
    // of no piece keeps the plain fill.
    const auto kick = host->key (RenderKit::kickNote, 0.3f);
    EXPECT_TRUE (near (pixelAt (one, kick), mixedTowardWhite (keyPalette[1], 0.45f)));
    EXPECT_TRUE (near (pixelAt (two, kick, 2.0f), mixedTowardWhite (keyPalette[1], 0.45f)));
    EXPECT_TRUE (near (pixelAt (one, host->key (64, 0.3f)), juce::Colour (0xffd8dce0)));

    // Separators cover whole device pixels: one at scale 1, two (one unit) at scale 2.
    auto& keyboard = host->strip.keyboard;
    const auto e = keyboard.getRectangleForKey (64);
    const auto edge = host->at (keyboard, {e.getRight(), e.getY() + 0.9f * e.getHeight()});
    EXPECT_EQ (separatorColumns (one, edge.x, edge.y, 1.0f), 1);
    EXPECT_EQ (separatorColumns (two, edge.x, edge.y, 2.0f), 2);

    // And at a window scale, where the strip carries the editor's transform: still whole device
    // pixels, one at 0.91 and two at twice that.
    const juce::Point<float> local (e.getRight(), e.getY() + 0.9f * e.getHeight());
    host->strip.setTransform (juce::AffineTransform::scale (0.91f));
    const auto scaled = host->snapshot (1.0f), scaledTwice = host->snapshot (2.0f);
    const auto scaledEdge = host->at (keyboard, local);
    EXPECT_EQ (separatorColumns (scaled, scaledEdge.x, scaledEdge.y, 1.0f), 1);
    EXPECT_EQ (separatorColumns (scaledTwice, scaledEdge.x, scaledEdge.y, 2.0f), 2);
    host->strip.setTransform ({});

    // The panel shows the pedal's controller number in grey.
    EXPECT_EQ (host->strip.shownCC, RenderKit::pedalController);
}
} // namespace
} // namespace halvek::drums::testing
