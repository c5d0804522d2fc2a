// The generic editor at rest in a window: once nothing has played, sounded or been touched for a
// while its tick waits, running a tenth of a second apart; a note, a sounding voice, pointer or key
// input over the window and a parameter the host changes keep it or bring it back to every callback
// at once. The callbacks are asked for as the window's refresh asks, on a clock of the test's own.
// At rest the window's refresh itself slows to one a tick (hidden, to the hidden tick's), and the
// display's rate is back before the repaint that a sign of activity causes is dispatched; signs
// on the audio thread wake the message loop at once.
#include "core/juce/PeerRefresh.h"
#include "tests/editor/shell/EditorFixture.h"
#include "tests/editor/support/PeerMouse.h"

#include <functional>
#include <thread>

namespace halvek::drums::testing
{
namespace
{
constexpr double refreshMs = 20.0;

// The callbacks due over `ms` from `clock`, one a refresh; answers how many ticks ran.
int ticksOver (DrumEditor& editor, double& clock, double ms)
{
    int ran = 0;
    for (const double end = clock + ms; clock < end; clock += refreshMs)
        if (!editor.tickWaits (clock, refreshMs))
        {
            editor.timerCallback();
            ++ran;
        }
    return ran;
}

constexpr int everyCallback (double ms)
{
    return static_cast<int> (ms / refreshMs);
}

void openInWindow (DrumEditor& editor)
{
    editor.open();
    editor.setVisible (true);
    editor.addToDesktop (0);
}

TEST_F (EditorTest, AtRestTheTickWaitsAndANoteInputOrAHostChangeBringsEveryCallbackBackAtOnce)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    DrumEditor editor (*processor);
    openInWindow (editor);
    test::PeerMouse mouse (editor);
    auto* hostParameter = processor->getParameters()[0];
    ASSERT_NE (hostParameter, nullptr);
    const int second = static_cast<int> (RenderKit::rate);
    float pointerX = 100.0f;

    auto& peer = *editor.getPeer();
    const int displayHz = peerRefreshRate (peer);
    ASSERT_GT (displayHz, TickRest::restRefreshHz) << "JUCE's own rate for this display";
    const auto changeHostParameter = [hostParameter]
    { hostParameter->setValueNotifyingHost (hostParameter->getValue() > 0.5f ? 0.25f : 0.75f); };
    double clock = 1000.0;

    struct Wake
    {
        const char* what;
        std::function<void()> make;
        bool sounds; // the sign lasts until silence is rendered
        bool atOnce; // on the message thread: the display's rate is back before any callback
    };
    const std::vector<Wake> wakes{
        {"a note played", [&] { run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)}); }, true,
         false},
        {"the pointer moved over the window",
         [&] {
             mouse.move ({pointerX += 7.0f, 200.0f});
         },
         false, true},
        {"a key pressed in the window", [&] { peer.handleKeyPress (juce::KeyPress ('q')); }, false, true},
        {"a parameter the host changed", changeHostParameter, false, true},
        {"a parameter the host changed on its audio thread",
         [&] { std::thread (changeHostParameter).join(); }, false, false},
        {"the window showing again",
         [&]
         {
             editor.setVisible (false);
             ticksOver (editor, clock, 3 * refreshMs);
             EXPECT_EQ (peerRefreshRate (peer), DrumEditor::hiddenTickHz) << "hidden";
             editor.setVisible (true);
         },
         false, true},
    };

    ticksOver (editor, clock, TickRest::restAfterMs + 200.0);
    for (const auto& wake : wakes)
    {
        ASSERT_TRUE (editor.tickRest().resting (clock)) << wake.what;
        const auto waitedBefore = editor.tickRest().waited();
        const int resting = ticksOver (editor, clock, 1000.0);
        EXPECT_GE (resting, 9) << "at rest a tick still comes every tenth of a second, before " << wake.what;
        EXPECT_LE (resting, 11) << "at rest, before " << wake.what;
        EXPECT_GE (editor.tickRest().waited() - waitedBefore, 35u);
        EXPECT_EQ (peerRefreshRate (peer), TickRest::restRefreshHz) << "at rest, before " << wake.what;

        wake.make();
        if (wake.atOnce)
            EXPECT_EQ (peerRefreshRate (peer), displayHz) << "at once after " << wake.what;
        EXPECT_FALSE (editor.tickWaits (clock, refreshMs)) << "the first callback after " << wake.what;
        EXPECT_EQ (peerRefreshRate (peer), displayHz) << "from the first callback after " << wake.what;
        // Every callback runs for the rest's delay, and while a voice sounds beyond it.
        const double awake = TickRest::restAfterMs - 2 * refreshMs + (wake.sounds ? 3000.0 : 0.0);
        EXPECT_EQ (ticksOver (editor, clock, awake), everyCallback (awake)) << "after " << wake.what;
        EXPECT_EQ (peerRefreshRate (peer), displayHz) << "still awake after " << wake.what;
        if (wake.sounds)
        {
            EXPECT_GT (processor->voiceCount.load(), 0) << "the kick still sounds in the last block rendered";
            run (*processor, 2 * second, 256);
            ASSERT_EQ (processor->voiceCount.load(), 0);
        }
        ticksOver (editor, clock, TickRest::restAfterMs + 200.0);
    }
    editor.removeFromDesktop();
}

// What a window's refresh is seen to do: the refreshes counted with the rate each came at (read
// as it came, before the editor's own callback, which was attached first: a refresh calls the
// listeners last attached first), and the paints of a small probe over the editor, drawn by the
// refresh that dispatches its repaint.
struct WindowWatch
{
    struct Probe : juce::Component
    {
        explicit Probe (WindowWatch& w) : watch (w) {}
        void paint (juce::Graphics& g) override
        {
            ++paints;
            drawnAtHz = watch.refreshHz;
            g.fillAll (juce::Colours::red);
        }
        WindowWatch& watch;
        int paints = 0, drawnAtHz = 0;
    };

    explicit WindowWatch (DrumEditor& editor)
        : attachment (&editor,
                      [this, &editor]
                      {
                          ++refreshes;
                          refreshHz = peerRefreshRate (*editor.getPeer());
                          rates.push_back (refreshHz);
                      })
    {
        editor.addAndMakeVisible (probe);
        probe.setBounds (300, 300, 8, 8);
    }
    int refreshesOver (int ms)
    {
        const int before = refreshes;
        test::runMessageLoopFor (std::chrono::milliseconds (ms));
        return refreshes - before;
    }
    // Asks the probe to be drawn; answers the refreshes until it was (-1: not within a second).
    int refreshesToDraw()
    {
        const int paints = probe.paints, before = refreshes;
        probe.repaint();
        if (!test::runMessageLoopUntil ([&] { return probe.paints > paints; }, std::chrono::seconds (1)))
            return -1;
        return refreshes - before;
    }

    Probe probe{*this};
    int refreshes = 0, refreshHz = 0;
    std::vector<int> rates; // of every refresh, in order
    juce::VBlankAttachment attachment;
};

bool restsNow (const DrumEditor& editor)
{
    return editor.tickRest().resting (juce::Time::getMillisecondCounterHiRes());
}

// The real window at rest: its refresh comes a tenth of a second apart, and each brings the tick;
// the pointer over it puts the display's rate back at once, so that what it asks to be drawn is
// drawn by the next refresh at that rate; a change of the window's bounds while awake leaves the
// rate alone.
TEST_F (EditorTest, AtRestTheWindowRefreshesWithTheTickAndInputDrawsAtTheDisplaysRateAtOnce)
{
    auto processor = makeProcessor (256);
    DrumEditor editor (*processor);
    openInWindow (editor);
    WindowWatch watch (editor);
    test::PeerMouse mouse (editor);
    auto& peer = *editor.getPeer();
    const int displayHz = peerRefreshRate (peer);
    EXPECT_GE (watch.refreshesOver (300), displayHz / 5) << "awake, the display's rate";
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return restsNow (editor); }, std::chrono::seconds (15)));
    watch.refreshesOver (150);

    EXPECT_EQ (peerRefreshRate (peer), TickRest::restRefreshHz);
    const int ticks = processor->tickProbe_.editorTicks;
    const int slow = watch.refreshesOver (1000);
    EXPECT_GE (slow, 6);
    EXPECT_LE (slow, 12) << "ten refreshes a second at rest";
    EXPECT_GE (processor->tickProbe_.editorTicks - ticks, slow - 1) << "each brings a tick";

    mouse.move ({200.0f, 200.0f});
    EXPECT_EQ (peerRefreshRate (peer), displayHz) << "at once";
    const int toDraw = watch.refreshesToDraw();
    EXPECT_GE (toDraw, 1);
    EXPECT_LE (toDraw, 2) << "drawn by the next refresh";
    EXPECT_EQ (watch.probe.drawnAtHz, displayHz) << "which came at the display's rate";
    EXPECT_EQ (peerRefreshRate (peer), displayHz);

    editor.setSize (editor.getWidth() + 16, editor.getHeight());
    // The new layout is drawn first, which a loaded machine may take a while over; at the rest's
    // rate the next 300 ms would bring three refreshes.
    watch.refreshesOver (150);
    EXPECT_GE (watch.refreshesOver (300), displayHz / 10) << "awake after a change of bounds";
    EXPECT_EQ (peerRefreshRate (peer), displayHz);
    editor.removeFromDesktop();
}

// Hidden, the window refreshes as slowly as the hidden tick runs, also after JUCE picked its own
// rate again for a change of the window's bounds; shown again, the display's rate is back at once
// and a repaint is drawn by the next refresh.
TEST_F (EditorTest, AHiddenWindowRefreshesWithTheHiddenTickThroughABoundsChangeAndShowingDrawsAtOnce)
{
    auto processor = makeProcessor (256);
    DrumEditor editor (*processor);
    openInWindow (editor);
    WindowWatch watch (editor);
    auto& peer = *editor.getPeer();
    const int displayHz = peerRefreshRate (peer);
    watch.refreshesOver (200);

    editor.setVisible (false);
    ASSERT_TRUE (test::runMessageLoopUntil (
        [&] { return peerRefreshRate (peer) == DrumEditor::hiddenTickHz; }, std::chrono::seconds (2)));
    EXPECT_LE (watch.refreshesOver (1000), DrumEditor::hiddenTickHz + 2);
    editor.setSize (editor.getWidth() + 16, editor.getHeight() + 8);
    const int afterBounds = watch.refreshesOver (1000);
    EXPECT_LE (afterBounds, DrumEditor::hiddenTickHz + 4) << "not left at the display's rate";
    EXPECT_EQ (peerRefreshRate (peer), DrumEditor::hiddenTickHz);

    editor.setVisible (true);
    EXPECT_EQ (peerRefreshRate (peer), displayHz) << "at once";
    const int toDraw = watch.refreshesToDraw();
    EXPECT_GE (toDraw, 1);
    EXPECT_LE (toDraw, 2);
    EXPECT_EQ (watch.probe.drawnAtHz, displayHz);
    editor.removeFromDesktop();
}
// Runs the message loop until the editor rests with its window's refresh slowed, and then to just
// after a slow refresh, so that the next one is a rest's period away.
void restUntilJustRefreshed (DrumEditor& editor, WindowWatch& watch)
{
    auto& peer = *editor.getPeer();
    ASSERT_TRUE (test::runMessageLoopUntil (
        [&] { return restsNow (editor) && peerRefreshRate (peer) == TickRest::restRefreshHz; },
        std::chrono::seconds (15)));
    const int seen = watch.refreshes;
    ASSERT_TRUE (
        test::runMessageLoopUntil ([&] { return watch.refreshes > seen; }, std::chrono::seconds (1)));
}

// Sent as an audio device or a host's audio thread sends it, the sign of activity wakes the resting
// window before its next slow refresh: the processor's wake-up is seen by the message loop, the
// display's rate is back, and every refresh after the sign, up to the tick that ends the rest,
// comes at it. While the processor plays on, nothing more is written; the next rest is woken once
// again.
TEST_F (EditorTest, AtRestSignsOnTheAudioThreadWakeTheWindowBeforeItsNextSlowRefresh)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    DrumEditor editor (*processor);
    openInWindow (editor);
    WindowWatch watch (editor);
    auto& peer = *editor.getPeer();
    const int displayHz = peerRefreshRate (peer);
    ASSERT_GT (displayHz, TickRest::restRefreshHz);
    const auto& wake = processor->restWake;
    auto* hostParameter = processor->getParameters()[0];
    ASSERT_NE (hostParameter, nullptr);

    struct Sign
    {
        const char* what;
        std::function<void()> send; // on a thread of its own
    };
    const std::vector<Sign> signs{
        {"a note played", [&] { run (*processor, 256, 256, {noteOn (0, RenderKit::kickNote, 100)}); }},
        {"a parameter the host changed on its audio thread",
         [&] { hostParameter->setValueNotifyingHost (hostParameter->getValue() > 0.5f ? 0.25f : 0.75f); }},
    };
    std::uint64_t wakes = 0;
    for (const auto& sign : signs)
    {
        restUntilJustRefreshed (editor, watch);
        EXPECT_EQ (wake.writes(), wakes) << "nothing written before " << sign.what;
        const int refreshes = watch.refreshes;
        std::thread (sign.send).join();
        EXPECT_EQ (wake.writes(), wakes + 1) << sign.what;
        ASSERT_TRUE (
            test::runMessageLoopUntil ([&] { return editor.restWakes() > wakes; }, std::chrono::seconds (1)))
            << sign.what;
        ++wakes;
        EXPECT_EQ (peerRefreshRate (peer), displayHz) << "at once after " << sign.what;
        // Without the wake-up, the first refresh after the sign would be the rest's next slow one;
        // the tick that ends the rest is due with the first or the second at the display's rate.
        ASSERT_TRUE (
            test::runMessageLoopUntil ([&] { return !restsNow (editor); }, std::chrono::seconds (1)));
        ASSERT_GT (watch.refreshes, refreshes);
        for (auto i = static_cast<std::size_t> (refreshes); i < watch.rates.size(); ++i)
            EXPECT_EQ (watch.rates[i], displayHz) << "refresh " << i - refreshes << " after " << sign.what;

        // Playing on: a kick every eighth block for half a second, on the device's thread.
        std::thread player (
            [&]
            {
                std::vector<HostEvent> kicks;
                for (int frame = 0; frame < static_cast<int> (RenderKit::rate) / 2; frame += 8 * 256)
                    kicks.push_back (noteOn (frame, RenderKit::kickNote, 100));
                run (*processor, static_cast<int> (RenderKit::rate) / 2, 256, kicks);
            });
        test::runMessageLoopFor (std::chrono::milliseconds (200));
        player.join();
        test::runMessageLoopFor (std::chrono::milliseconds (50));
        EXPECT_EQ (wake.writes(), wakes) << "playing writes nothing, after " << sign.what;
        EXPECT_EQ (editor.restWakes(), wakes);
        run (*processor, 2 * static_cast<int> (RenderKit::rate), 256);
        ASSERT_EQ (processor->voiceCount.load(), 0);
    }
    editor.removeFromDesktop();
}

// Hidden while the processor's tick rests, the editor ticks and the window refreshes once a second;
// whatever wakes the processor's tick (a note on the audio thread, a parameter the host changed on
// its own thread, a kit reload queued, something busy that its own slow tick finds) brings the
// hidden tick at its usual pace with the next refresh, well before the slow one was due; once the
// note's sound is over, both rest again. Shown again from that rest, the display's rate is back at
// once and a repaint is drawn by the next refresh.
TEST_F (EditorTest, AHiddenWindowSlowsWithTheRestingProcessorAndWhatWakesItsTickBringsTheHiddenPaceBack)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    DrumEditor editor (*processor);
    openInWindow (editor);
    WindowWatch watch (editor);
    auto& peer = *editor.getPeer();
    auto& probe = processor->tickProbe_;
    const int displayHz = peerRefreshRate (peer);
    const int slowMs = 1000 / DrumEditor::hiddenRestTickHz, hiddenMs = 1000 / DrumEditor::hiddenTickHz;
    auto* hostParameter = processor->getParameters()[0];
    ASSERT_NE (hostParameter, nullptr);

    struct Wake
    {
        const char* what;
        std::function<void()> make;
        std::function<void()> undo; // lets the processor rest again
    };
    const auto silence = [&] { run (*processor, 2 * static_cast<int> (RenderKit::rate), 256); };
    const std::vector<Wake> wakes{
        {"a note played on the audio thread",
         [&] {
             std::thread ([&] { run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)}); }).join();
         },
         silence},
        {"a parameter the host changed on its audio thread",
         [&]
         {
             std::thread (
                 [&]
                 { hostParameter->setValueNotifyingHost (hostParameter->getValue() > 0.5f ? 0.25f : 0.75f); })
                 .join();
         },
         [] {}},
        {"a kit reload queued",
         [&] { DrumProcessor::queueReload (reloadQueue(), *processor, "/nowhere/kit.json"); },
         [&] { DrumProcessor::removeFromReloadQueue (reloadQueue(), *processor); }},
        // Armed as the keys strip's Learn pill arms it, which calls for no wake: the processor's
        // next slow tick finds the learn armed.
        {"a controller learn armed", [&] { processor->surface.drumMaps.toggleControllerLearn(); },
         [&] { processor->surface.drumMaps.cancelLearn(); }},
    };

    editor.setVisible (false);
    const auto slowed = [&]
    {
        return processor->tickResting() && editor.tickIntervalMs() == slowMs &&
               peerRefreshRate (peer) == DrumEditor::hiddenRestTickHz;
    };
    for (const auto& wake : wakes)
    {
        ASSERT_TRUE (test::runMessageLoopUntil (slowed, std::chrono::seconds (10))) << "before " << wake.what;
        EXPECT_LE (watch.refreshesOver (3 * slowMs), 3 * DrumEditor::hiddenRestTickHz + 1)
            << "hidden at rest, before " << wake.what;
        // Right after a slow tick, so that the next one is a whole slow period away.
        const int ticks = probe.editorTicks;
        ASSERT_TRUE (
            test::runMessageLoopUntil ([&] { return probe.editorTicks > ticks; }, std::chrono::seconds (2)));
        const double slowTick = probe.now();
        wake.make();
        ASSERT_TRUE (
            test::runMessageLoopUntil ([&] { return !processor->tickResting(); }, std::chrono::seconds (2)))
            << wake.what;
        const double woke = probe.now();
        ASSERT_EQ (probe.editorTicks, ticks + 1) << wake.what;
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return probe.editorTicks > ticks + 1; },
                                                std::chrono::seconds (2)))
            << wake.what;
        const double ms = probe.now() - woke;
        EXPECT_LT (ms, hiddenMs + 150.0) << wake.what << ": the slow tick would come "
                                         << slowMs - (woke - slowTick) << " ms after the wake";
        EXPECT_EQ (editor.tickIntervalMs(), hiddenMs) << "after " << wake.what;
        EXPECT_EQ (peerRefreshRate (peer), DrumEditor::hiddenTickHz) << "after " << wake.what;
        wake.undo();
    }

    // Brought to the front while it stays hidden: the tick that asks whether it shows finds it
    // hidden and the slow refresh is back with it.
    ASSERT_TRUE (test::runMessageLoopUntil (slowed, std::chrono::seconds (10))) << "before the wake-up";
    const int ticksBeforeWake = probe.editorTicks;
    editor.toFront (false);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return probe.editorTicks > ticksBeforeWake; },
                                            std::chrono::seconds (1)));
    EXPECT_FALSE (editor.isShowing());
    EXPECT_LE (watch.refreshesOver (slowMs), 2 * DrumEditor::hiddenRestTickHz + 1)
        << "a wake-up that finds the window hidden";
    EXPECT_TRUE (slowed());

    ASSERT_TRUE (test::runMessageLoopUntil (slowed, std::chrono::seconds (10))) << "before showing again";
    editor.setVisible (true);
    EXPECT_EQ (peerRefreshRate (peer), displayHz) << "at once";
    const int toDraw = watch.refreshesToDraw();
    EXPECT_GE (toDraw, 1);
    EXPECT_LE (toDraw, 2);
    EXPECT_EQ (watch.probe.drawnAtHz, displayHz);
    ASSERT_TRUE (test::runMessageLoopUntil (
        [&] { return editor.tickIntervalMs() == 1000 / DrumEditor::shownTickHz; }, std::chrono::seconds (1)));
    EXPECT_FALSE (processor->tickResting()) << "a showing editor wakes the processor's tick";
    editor.removeFromDesktop();
}

// An editor closed while it rests leaves no wake-up armed: a note played after it writes nothing,
// and a processor without any editor never does.
TEST_F (EditorTest, WithoutAnEditorTheProcessorSignalsNothing)
{
    auto processor = makeProcessor (256);
    load (*processor, kitPath());
    const auto kick = [&]
    { std::thread ([&] { run (*processor, 512, 256, {noteOn (0, RenderKit::kickNote, 100)}); }).join(); };
    kick();
    EXPECT_EQ (processor->restWake.writes(), 0u) << "no editor yet";
    {
        DrumEditor editor (*processor);
        openInWindow (editor);
        WindowWatch watch (editor);
        run (*processor, 2 * static_cast<int> (RenderKit::rate), 256);
        restUntilJustRefreshed (editor, watch);
        EXPECT_TRUE (processor->restWake.armed());
        editor.removeFromDesktop();
    }
    EXPECT_FALSE (processor->restWake.armed());
    kick();
    EXPECT_GT (processor->voiceCount.load(), 0);
    test::runMessageLoopFor (std::chrono::milliseconds (50));
    EXPECT_EQ (processor->restWake.writes(), 0u) << "the editor closed";
}
} // namespace
} // namespace halvek::drums::testing
