// The product's editor as the product's processor makes it, in a window of its own over the only
// installed kit: the keys strip sits below the footer and a click on one of its keys is heard
// through processBlock and lights the key on the next tick; the hint layer covers the editor and
// lets clicks through and carries the read-outs of dragged controls; the "showValues" setting
// switches the read-outs. With both product kits installed and "Load Both Kits" on, the kit not
// playing is built in the background and a switch between the two reads no sample file.
#include "tests/product/editor/KiruEditorFixture.h"

#include "core/files/FileFacts.h"
#include "core/juce/FocusPoll.h"
#include "skin/view/SkinView.h"
#include "tests/editor/support/RealPointer.h"
#include "tests/editor/support/WindowIconify.h"

#include <algorithm>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace
{
using halvek::drums::testing::RenderKit;

class KiruEditorTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    void SetUp() override
    {
        KiruEditorFixture::SetUp();
        openOverSettledKit();
    }

    // Rests the pointer on `target` at `at` (the editor's coordinates) until `done`. In the window's
    // first moments the display's own pointer (elsewhere) may still move the window's pointer: the
    // move is sent again until the pointer stays on the target.
    bool restOn (juce::Component& target, juce::Point<float> at, const std::function<bool()>& done)
    {
        return halvek::test::runMessageLoopUntil (
            [&]
            {
                if (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse() != &target)
                    mouse->move (at);
                return done();
            });
    }

    // The centre of a key, `down` of the way from its top, in the editor's coordinates.
    juce::Point<float> key (int note, float down = 0.5f)
    {
        auto& keyboard = dynamic_cast<juce::MidiKeyboardComponent&> (byTestId ("keys.keyboard"));
        const auto r = keyboard.getRectangleForKey (note);
        return editor->getLocalPoint (&keyboard,
                                      juce::Point<float> (r.getCentreX(), r.getY() + r.getHeight() * down));
    }

    // The mouse at a point of the editor, its left button down or up.
    void send (juce::Point<float> p, bool down) { down ? mouse->drag (p) : mouse->release (p); }

    std::vector<float> block() { return run (*processor, 256, 256)[0]; }
};

TEST_F (KiruEditorTest, AClickOnAKeyOfTheStripSoundsItsPieceAndLightsTheKeyOnTheNextTick)
{
    auto& strip = dynamic_cast<halvek::drums::KeysStrip&> (byTestId ("keys"));
    ASSERT_TRUE (strip.isVisible()) << "the product opens with the keys strip";
    ASSERT_EQ (strip.labels[RenderKit::kickNote], "kick")
        << "the editor's tick labelled the keys from the kit";

    const auto at = key (RenderKit::kickNote, 0.5f);
    EXPECT_EQ (editor->getComponentAt (at.roundToInt()), &byTestId ("keys.keyboard"))
        << "the hint layer over the editor lets the pointer reach the key";
    send (at, true);
    const auto sound = block();
    send (at, false);
    const auto hits = halvek::drums::testing::onsets (sound);
    ASSERT_FALSE (hits.empty()) << "the click sounds the kick through processBlock";
    EXPECT_GT (sound[(std::size_t)hits.front() + 8], 0.0f);
    EXPECT_EQ (processor->keyNoteOns[RenderKit::kickNote].load(), 1);

    editor->timerCallback();
    EXPECT_GT (strip.litUntilMs[RenderKit::kickNote], 0.0) << "the editor's tick lights the key";
    EXPECT_EQ (strip.lastHitNote, RenderKit::kickNote);
}

TEST_F (KiruEditorTest, TheStripLiesBelowTheFooterInsideTheEditorAtEveryScale)
{
    auto& strip = byTestId ("keys");
    const int height = editor->getHeight();
    EXPECT_EQ (editor->getWidth(), 1000) << "the skin's width at scale 1";
    for (const float scale : {1.0f, 1.25f})
    {
        SCOPED_TRACE (scale);
        editor->setSize (juce::roundToInt (1000 * scale), juce::roundToInt ((float)height * scale));
        editor->timerCallback();
        const float s = editor->scaleApplied();
        EXPECT_NEAR (s, scale, 0.01f);
        const auto strip_ = areaOf (strip);
        const auto footer = areaOf (editor->footer());
        EXPECT_TRUE (editor->getLocalBounds().contains (strip_))
            << strip_.toString() << " in " << editor->getLocalBounds().toString();
        // Where the footer ends on a half pixel the two share that pixel row, no more.
        EXPECT_LE (footer.getBottom() - strip_.getY(), 1)
            << strip_.toString() << " and footer " << footer.toString();
        EXPECT_NEAR (strip_.getY(), footer.getBottom(), 1) << "directly below the footer";
        EXPECT_NEAR (strip_.getHeight(), KiruEditor::keysHeight * s, 1.5);
        EXPECT_NEAR (strip_.getRight(), editor->getWidth(), 1.5) << "the strip spans the editor's width";
        EXPECT_EQ (areaOf (editor->hintLayerComponent()), editor->getLocalBounds());
    }

    // Drawn at 1 and 2 times: the kick key shows its colour where the layout puts it.
    for (const float drawScale : {1.0f, 2.0f})
    {
        SCOPED_TRACE (drawScale);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, drawScale);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float)editor->getWidth() * drawScale));
        const auto p = key (RenderKit::kickNote, 0.3f) * drawScale;
        const auto pixel = image.getPixelAt ((int)p.x, (int)p.y);
        const auto footerPixel =
            image.getPixelAt ((int)p.x, (int)((float)areaOf (editor->footer()).getCentreY() * drawScale));
        EXPECT_NE (pixel.toDisplayString (false), footerPixel.toDisplayString (false))
            << "the key is drawn, not the footer";
        EXPECT_GT (pixel.getSaturation(), 0.3f)
            << "the kick key is drawn in its colour: " << pixel.toDisplayString (false);
    }
}

TEST_F (KiruEditorTest, ADraggedHintedControlShowsItsValueOnTheHintLayerAndHoveringAloneDoesNot)
{
    auto& hints = editor->valueHints();
    hints.stopTimer(); // the test ticks, on its own clock
    juce::uint32 clock = 1000;
    hints.now = [&] { return clock; };
    const auto run = [&] (int ms)
    {
        for (int i = 0; i < ms / 30; ++i)
        {
            clock += 30;
            hints.tick();
        }
    };
    auto& pedal = byTestId ("keys.pedal");
    halvek::setValueHint (pedal, {});
    hints.rescan();
    const auto shown = [&]
    {
        auto* popup = hints.popupFor (0);
        return popup != nullptr && popup->isVisible();
    };

    const auto top = editor->getLocalPoint (&pedal, juce::Point<float> (pedal.getWidth() * 0.5f, 2.0f));
    const auto bottom = editor->getLocalPoint (
        &pedal, juce::Point<float> (pedal.getWidth() * 0.5f, pedal.getHeight() - 2.0f));
    send (bottom, false);
    run (1200);
    EXPECT_FALSE (shown()) << "the product's popups never show for hovering alone";

    send (bottom, true);
    send (top, true);
    run (60);
    ASSERT_TRUE (shown()) << "dragging shows the value";
    auto* popup = hints.popupFor (0);
    EXPECT_EQ (popup->getParentComponent(), &editor->hintLayerComponent())
        << "read-outs live on the hint layer";
    EXPECT_EQ (popup->text, dynamic_cast<juce::Slider&> (pedal).getTextFromValue (
                                dynamic_cast<juce::Slider&> (pedal).getValue()));
    send (top, false);

    processor->state_.showValues.set (false);
    EXPECT_FALSE (shown()) << "switching read-outs off hides the one shown";
}

TEST_F (KiruEditorTest, TheStripGoesWithTheKeysOpenSettingAndTheHintsFollowShowValues)
{
    auto& strip = byTestId ("keys");
    const int withStrip = editor->getHeight();
    processor->state_.keysOpen.set (false);
    editor->applyLayout();
    editor->timerCallback();
    EXPECT_FALSE (strip.isVisible());
    EXPECT_LT (editor->getHeight(), withStrip) << "the window loses the strip's height";

    EXPECT_TRUE (editor->valueHints().enabled);
    processor->state_.showValues.set (false);
    EXPECT_FALSE (editor->valueHints().enabled);
    processor->state_.showValues.set (true);
    EXPECT_TRUE (editor->valueHints().enabled);
}

// The read-outs follow the pointer's own events, on the editor's own timer and clock: a hinted
// control shows its value once the pointer has rested on it for the hover delay, follows the value
// it is dragged to, and goes once the pointer leaves it or the window; over no hinted control the
// poll stops, and nothing polls until the pointer reaches one again. The skin's own tracker, inside
// the editor's, leaves all of it to the editor's.
TEST_F (KiruEditorTest, AHintShowsAfterItsDelayFollowsADragGoesWithThePointerAndOffTheControlsNothingPolls)
{
    using halvek::test::runMessageLoopFor;
    using halvek::test::runMessageLoopUntil;
    auto& hints = editor->valueHints();
    auto& pedal = dynamic_cast<juce::Slider&> (byTestId ("keys.pedal"));
    halvek::ValueHint hint;
    hint.timing = {400, 0, false, 600};
    hint.hasTiming = true;
    halvek::setValueHint (pedal, hint); // no rescan: the pointer reaching it is found by the poll
    const auto shown = [&]
    {
        auto* popup = hints.popupFor (0);
        return popup != nullptr && popup->isVisible();
    };
    const auto shows = [&] (const juce::String& text) { return shown() && hints.popupFor (0)->text == text; };
    const auto polling = [&] { return hints.isTimerRunning(); };
    const auto onPedal = [&] (float down)
    {
        return editor->getLocalPoint (&pedal,
                                      juce::Point<float> (pedal.getWidth() * 0.5f, pedal.getHeight() * down));
    };
    const auto offControls = key (RenderKit::kickNote, 0.8f);
    ASSERT_EQ (editor->getComponentAt (offControls.roundToInt()), &byTestId ("keys.keyboard"));

    mouse->move (offControls);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return !polling(); })) << "over no hinted control the poll stops";
    const auto polls = hints.polls();
    runMessageLoopFor (std::chrono::milliseconds (300));
    EXPECT_EQ (hints.polls(), polls) << "and nothing polls";
    auto* skin = dynamic_cast<halvek::drums::skin::SkinView*> (editor->skin());
    ASSERT_NE (skin, nullptr);
    EXPECT_FALSE (skin->hints.isTimerRunning()) << "the skin's tracker leaves the read-outs to the editor's";
    const auto skinPolls = skin->hints.polls();

    const auto movedAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (restOn (pedal, onPedal (0.5f), shown)) << "the rested pointer shows the value";
    EXPECT_GE (juce::Time::getMillisecondCounter() - movedAt, 400u) << "after the hover delay";
    EXPECT_TRUE (shows (pedal.getTextFromValue (pedal.getValue())));
    EXPECT_FALSE (skin->hints.isTimerRunning())
        << "while the editor's read-out shows, the skin's tracker stays idle";

    // A drag to the top and back to the middle: the read-out follows each value.
    mouse->press (onPedal (0.5f));
    for (const float down : {0.02f, 0.5f})
    {
        const auto before = pedal.getValue();
        mouse->drag (onPedal (down));
        ASSERT_NE (pedal.getValue(), before) << "the drag moves the pedal";
        EXPECT_TRUE (runMessageLoopUntil ([&] { return shows (pedal.getTextFromValue (pedal.getValue())); }))
            << "follows the dragged value " << pedal.getTextFromValue (pedal.getValue());
        EXPECT_FALSE (skin->hints.isTimerRunning()) << "and during the drag";
    }
    mouse->release (onPedal (0.5f));
    EXPECT_EQ (skin->hints.polls(), skinPolls) << "the skin's tracker never woke for the hover or the drag";

    mouse->move (offControls);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !shown(); })) << "gone once the pointer left the control";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !polling(); })) << "and the poll stops";

    ASSERT_TRUE (restOn (pedal, onPedal (0.5f), shown));
    mouse->move ({-20.0f, -20.0f}); // off the window
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !shown(); })) << "gone once the pointer left the window";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !polling(); }));
}

// A window out of sight hints nothing: with the pointer resting on a hinted control the read-out
// poll runs, hiding the window stops it and ends the read-out, and once the window shows again it
// looks where the pointer is (still on the control: the read-out comes back), and stops where it
// finds no hinted control.
TEST_F (KiruEditorTest, AWindowOutOfSightStopsTheReadoutPollAndShowingAgainLooksWhereThePointerIs)
{
    using halvek::test::runMessageLoopUntil;
    auto& hints = editor->valueHints();
    auto& pedal = byTestId ("keys.pedal");
    halvek::ValueHint hint;
    hint.timing = {100, 0, false, 0};
    hint.hasTiming = true;
    halvek::setValueHint (pedal, hint);
    const auto shown = [&]
    {
        auto* popup = hints.popupFor (0);
        return popup != nullptr && popup->isVisible();
    };
    // The display's own pointer rests there too: showing again, the window learns where it is from
    // the display, which would otherwise put it at the screen's centre.
    ASSERT_TRUE (halvek::test::moveRealPointer (pedal.getScreenBounds().getCentre()));
    ASSERT_TRUE (
        restOn (pedal, editor->getLocalPoint (&pedal, pedal.getLocalBounds().getCentre().toFloat()), shown))
        << "the pointer rests on a hinted control";
    ASSERT_TRUE (hints.isTimerRunning()) << "and the poll follows it";

    editor->setVisible (false);
    ASSERT_TRUE (tickUntil ([&] { return !editor->isShowing(); }, std::chrono::seconds (5)));
    editor->timerCallback(); // sees the window hidden
    EXPECT_FALSE (hints.isTimerRunning()) << "out of sight the poll stops";
    EXPECT_FALSE (shown()) << "and the read-out ends";
    const auto polls = hints.polls();
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (200));
    EXPECT_EQ (hints.polls(), polls) << "nothing polls while hidden";

    editor->setVisible (true);
    EXPECT_TRUE (tickUntil (shown, std::chrono::seconds (5)))
        << "showing again, the pointer is looked at and found on the control";
    EXPECT_GT (hints.polls(), polls);
    const auto offHints = key (RenderKit::kickNote, 0.8f);
    ASSERT_TRUE (halvek::test::moveRealPointer (editor->localPointToGlobal (offHints).roundToInt()));
    mouse->move (offHints);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !shown() && !hints.isTimerRunning(); }))
        << "over no hinted control the read-out goes and the poll stops";
}

// The menu dismissal polls only while a menu is open: opened with a click on the header's settings
// button the menu is watched, a press outside the window (as the display server reports it) closes
// it, and the watch ends with it.
TEST_F (KiruEditorTest, TheMenuDismissalWatchesOnlyAnOpenMenuAndClosesItOnAPressOutside)
{
    using halvek::test::runMessageLoopUntil;
    auto& dismiss = editor->menuDismissal();
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (100));
    EXPECT_FALSE (dismiss.isPolling()) << "no menu open, nothing polls";

    // The window holds the keyboard focus, as a window manager gives it to the window clicked: JUCE
    // closes the menus of a program whose window has lost it, and without a window manager the
    // focus follows the display's own pointer.
    auto& settings = byTestId ("header.settings");
    ASSERT_TRUE (halvek::test::moveRealPointer (settings.getScreenBounds().getCentre()));
    ASSERT_TRUE (halvek::test::focusWindowOf (*editor));
    halvek::test::runMessageLoopFor (std::chrono::milliseconds (300));
    clickOn (settings);
    ASSERT_TRUE (runMessageLoopUntil ([] { return !halvek::e2e::openMenuEntries().empty(); }));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return dismiss.isPolling(); })) << "the open menu is watched";
    dismiss.mousePosition = [this]
    { return editor->getScreenBounds().getTopLeft() - juce::Point<int> (30, 30); };
    dismiss.mouseButtonDown = [] { return true; };
    EXPECT_TRUE (runMessageLoopUntil ([] { return halvek::e2e::openMenuEntries().empty(); }))
        << "a press outside closes it";
    dismiss.mouseButtonDown = [] { return false; };
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !dismiss.isPolling(); })) << "and the watch ends";
}

// Minimised, the editor's own timer ticks at most four times a second and draws nothing; restored,
// the window's coming back wakes it at once (well before its slow tick was due) and it ticks at the
// showing rate again.
TEST_F (KiruEditorTest, AMinimisedWindowsEditorTicksSlowlyAndItsRestoringWakesItAtOnce)
{
    halvek::test::WindowIconify window (*editor);
    ASSERT_TRUE (window.opened());
    auto& probe = processor->tickProbe_;
    const int shown = 1000 / KiruEditor::shownTickHz;
    // Runs the message loop alone (the editor's own timer ticks) until the condition holds.
    const auto loopUntil = [] (const std::function<bool()>& done)
    {
        for (int n = 0; n < 20000 && !done(); ++n)
            halvek::test::runMessageLoopFor (std::chrono::milliseconds (1));
        return done();
    };
    // Waits for the next tick of the editor's timer and gives the time it ended.
    const auto nextTick = [&]
    {
        const double last = probe.lastEditorTick.load();
        loopUntil ([&] { return probe.lastEditorTick.load() != last; });
        return probe.lastEditorTick.load();
    };
    ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() == shown; }));

    // Up to three rounds, the first that wakes at once ending them: a loaded machine can stall the
    // message loop past the slow period now and then (the restored window's first paint under a
    // sanitizer), where a tick that waits for its slow period is late in every round.
    double woken = 0.0, measured = 0.0;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        window.minimise();
        ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() != shown; }))
            << "the minimised window is seen";
        EXPECT_FALSE (editor->isShowing());
        EXPECT_GE (editor->tickIntervalMs(), 250)
            << "a minimised window's editor ticks at most four times a second";
        // The slow period as this machine keeps it now; the restore comes right after a slow tick.
        const double before = nextTick();
        measured = nextTick() - before;
        window.restore();
        const double restored = probe.now();
        ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() == shown; }))
            << "restored, the editor ticks at the showing rate";
        EXPECT_TRUE (editor->isShowing());
        woken = probe.lastEditorTick.load() - restored;
        if (woken < 0.6 * measured)
            break;
    }
    EXPECT_LT (woken, 0.6 * measured) << "the first tick after the restore came " << woken
                                      << " ms after it, the slow ticks " << measured << " ms apart";
}

// Some window managers map a restored window before they mark it normal. The map wakes the tick,
// which finds the window still minimised; the mark wakes nothing. The editor looks again a busy
// hidden period later, so the restore is seen well before the resting processor's slow tick.
TEST_F (KiruEditorTest, ARestoreMarkedNormalAfterItsMapIsSeenBeforeTheSlowTick)
{
    halvek::test::WindowIconify window (*editor);
    ASSERT_TRUE (window.opened());
    auto& probe = processor->tickProbe_;
    const int shown = 1000 / KiruEditor::shownTickHz, slow = 1000 / KiruEditor::hiddenRestTickHz;
    const auto loopUntil = [] (const std::function<bool()>& done, int ms)
    {
        for (int n = 0; n < ms && !done(); ++n)
            halvek::test::runMessageLoopFor (std::chrono::milliseconds (1));
        return done();
    };
    ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() == shown; }, 20000));
    window.minimise();
    ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() == slow; }, 20000))
        << "minimised with the processor at rest, the editor ticks once a second";
    // Right after a slow tick, so that the next one is a whole slow period away.
    const int ticks = probe.editorTicks;
    ASSERT_TRUE (loopUntil ([&] { return probe.editorTicks > ticks; }, 2 * slow));
    window.mapOnly();
    ASSERT_TRUE (loopUntil ([&] { return probe.editorTicks > ticks + 1; }, slow / 2))
        << "the map wakes the tick";
    EXPECT_FALSE (editor->isShowing());
    window.markNormal();
    const double marked = probe.now();
    ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() == shown; }, 2 * slow));
    EXPECT_TRUE (editor->isShowing());
    const double seen = probe.lastEditorTick.load() - marked;
    EXPECT_LT (seen, 0.6 * slow) << "the restore was seen " << seen
                                 << " ms after the window was marked normal";
}

// JUCE looks every 1.7 s which of its top-level windows has the focus. While none shows there is
// nothing to find: a minimised editor's tick rests that poll unless another top-level window
// shows, and the editor showing again starts it.
TEST_F (KiruEditorTest, AMinimisedEditorRestsTheFocusPollWhileNoOtherWindowShows)
{
    halvek::test::WindowIconify window (*editor);
    ASSERT_TRUE (window.opened());
    auto& probe = processor->tickProbe_;
    const int shown = 1000 / KiruEditor::shownTickHz;
    const auto loopUntil = [] (const std::function<bool()>& done, int ms)
    {
        for (int n = 0; n < ms && !done(); ++n)
            halvek::test::runMessageLoopFor (std::chrono::milliseconds (1));
        return done();
    };
    for (const bool otherShows : {false, true})
    {
        SCOPED_TRACE (otherShows ? "another window shows" : "another window is hidden");
        juce::TopLevelWindow other ("other", true);
        other.setVisible (otherShows);
        ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() == shown; }, 20000));
        ASSERT_TRUE (halvek::focusPollRuns());

        window.minimise();
        ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() != shown; }, 20000))
            << "the minimised window is seen";
        const int ticks = probe.editorTicks;
        ASSERT_TRUE (loopUntil ([&] { return probe.editorTicks > ticks + 1; }, 5000));
        EXPECT_EQ (halvek::focusPollRuns(), otherShows);

        window.restore();
        ASSERT_TRUE (loopUntil ([&] { return editor->tickIntervalMs() == shown; }, 20000))
            << "restored, the editor ticks at the showing rate";
        EXPECT_TRUE (halvek::focusPollRuns());
    }
}

// Counts the files opened below the folders, as the kernel reports them.
class OpenedFiles
{
public:
    explicit OpenedFiles (const juce::Array<juce::File>& roots)
        : fd (::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        for (const auto& root : roots)
        {
            ::inotify_add_watch (fd, root.getFullPathName().toRawUTF8(), IN_OPEN);
            for (const auto& folder : root.findChildFiles (juce::File::findDirectories, true))
                ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_OPEN);
        }
    }
    ~OpenedFiles() { ::close (fd); }

    int count()
    {
        alignas (inotify_event) char buffer[8192];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof buffer);
            if (n <= 0)
                return opened;
            for (char* p = buffer; p < buffer + n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (p);
                if ((event->mask & IN_OPEN) != 0 && (event->mask & IN_ISDIR) == 0)
                    ++opened;
                p += sizeof (inotify_event) + event->len;
            }
        }
    }

private:
    int fd;
    int opened = 0;
};

class KiruBothKitsTest : public halvek::drums::testing::KiruEditorFixture
{
protected:
    juce::String pathOf (const char* kit) { return kitFile (kit); }
    juce::String playing()
    {
        return juce::String (processor->kitHost_.current() != nullptr ? processor->kitHost_.current()->path
                                                                      : "");
    }
};

TEST_F (KiruBothKitsTest, TheOtherProductKitIsBuiltInTheBackgroundAndASwitchTakesItBackWithoutReadingASample)
{
    writeProductKit (KiruProcessor::grande);
    writeProductKit (KiruProcessor::groove);
    makeProcessor();
    settleKit();
    ASSERT_TRUE (processor->state_.defaultBothKits.get()) << "\"Load Both Kits\" is on by default";
    openEditor();
    const auto first = playing();
    ASSERT_TRUE (first == pathOf (KiruProcessor::grande) || first == pathOf (KiruProcessor::groove));
    const auto second = first == pathOf (KiruProcessor::grande) ? pathOf (KiruProcessor::groove)
                                                                : pathOf (KiruProcessor::grande);
    const auto buttonOf = [&] (const juce::String& path)
    { return "header.kit." + juce::File (path).getFileNameWithoutExtension().toLowerCase(); };

    // The editor's ticks build the other kit in the background and park it.
    ASSERT_TRUE (tickUntil (
        [&]
        {
            const auto* parked = processor->kitHost_.parkedKit();
            return parked != nullptr && juce::String (parked->path) == second &&
                   parked->measuringEnded.load();
        },
        std::chrono::seconds (60)))
        << "the other product kit is parked";

    OpenedFiles opened (
        {juce::File (first).getSiblingFile ("Samples"), juce::File (second).getSiblingFile ("Samples")});
    clickOn (byTestId (buttonOf (second)));
    ASSERT_TRUE (
        tickUntil ([&] { return playing() == second && halvek::drums::testing::kitSettled (*processor); }));
    ASSERT_TRUE (tickUntil (
        [&]
        {
            const auto* parked = processor->kitHost_.parkedKit();
            return parked != nullptr && juce::String (parked->path) == first;
        }))
        << "the kit left is parked in its turn";
    clickOn (byTestId (buttonOf (first)));
    ASSERT_TRUE (
        tickUntil ([&] { return playing() == first && halvek::drums::testing::kitSettled (*processor); }));
    EXPECT_EQ (opened.count(), 0) << "no sample file was read for either switch";
    EXPECT_GT (std::abs (run (*processor, 4096, 256,
                              {halvek::drums::testing::noteOn (0, RenderKit::kickNote, 100)})[0][1000]),
               0.01f)
        << "the kit taken back plays";

    // Turned off, the parked kit is given up and parking ends.
    processor->state_.defaultBothKits.set (false);
    editor->timerCallback();
    EXPECT_EQ (processor->kitHost_.parkedKit(), nullptr);
    EXPECT_FALSE (processor->kitHost_.parking.load());
}
// At rest the tick looks at the kits' files a few times a second, not on every tick (a tick at
// 60 Hz that looked each time cost most of an idle editor's time); the setting turned on again is
// taken up on the next tick. The rest of the tick looks at the playing kit's files too: a tick is
// counted as one that looked at both kits when it asked for more file facts than any tick with the
// setting off.
TEST_F (KiruBothKitsTest, AtRestTheTickLooksAtTheKitsFilesOnlyAFewTimesASecond)
{
    writeProductKit (KiruProcessor::grande);
    writeProductKit (KiruProcessor::groove);
    makeProcessor();
    settleKit();
    openEditor();
    ASSERT_TRUE (tickUntil (
        [&]
        {
            const auto* parked = processor->kitHost_.parkedKit();
            return editor->skin() != nullptr && parked != nullptr && parked->measuringEnded.load();
        },
        std::chrono::seconds (60)))
        << "the other product kit is parked";
    const auto facts = halvek::drums::FileFacts::instance();
    const auto settle = [&]
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (600);
        tickUntil ([&] { return std::chrono::steady_clock::now() > end; });
    };
    double elapsedMs = 0.0;
    const auto burst = [&]
    {
        std::vector<std::uint64_t> perTick;
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0; tick < 40; ++tick)
        {
            const auto before = facts->lookups();
            editor->timerCallback();
            perTick.push_back (facts->lookups() - before);
        }
        elapsedMs =
            std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        return perTick;
    };

    settle();
    const auto on = burst();
    const auto onMs = elapsedMs;
    EXPECT_NE (processor->kitHost_.parkedKit(), nullptr) << "the parked kit stays";

    processor->state_.defaultBothKits.set (false);
    editor->timerCallback();
    EXPECT_FALSE (processor->kitHost_.parking.load());
    EXPECT_EQ (processor->kitHost_.parkedKit(), nullptr);
    settle();
    const auto off = burst();
    const auto restOfTheTick = *std::max_element (off.begin(), off.end());
    const auto ticksThatLooked =
        std::count_if (on.begin(), on.end(), [&] (auto n) { return n > restOfTheTick; });
    EXPECT_LE (ticksThatLooked, 2 + (int)(onMs / KiruEditor::bothKitsLookMs))
        << "40 ticks at rest in " << onMs << " ms";

    processor->state_.defaultBothKits.set (true);
    editor->timerCallback();
    EXPECT_TRUE (processor->kitHost_.parking.load()) << "turned on again, parking resumes on the next tick";
}
} // namespace
