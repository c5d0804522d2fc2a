// The editor's small services: control attachments and the parameter under a control, the dialog
// layer's scale and visibility, menu dismissal on presses outside the window, and the timer that
// rides on its window's refresh and may slow it.
#include "core/juce/PeerRefresh.h"
#include "editor/shell/ControlAttachments.h"
#include "editor/shell/DialogLayer.h"
#include "editor/shell/MenuAutoDismiss.h"
#include "editor/shell/RefreshTimer.h"
#include "editor/shell/TestId.h"
#include "editor/shell/TickRest.h"
#include "params/list/ParameterStore.h"
#include "params/sets/ParamSet.h"
#include "tests/editor/support/WindowExpose.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
struct Parameters
{
    Parameters()
    {
        set.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("output", 1), "Output", 0.0f,
                                                              1.0f, 0.5f));
        set.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID ("mute", 1), "Mute", false));
    }
    ParameterStore store;
    ParamSet set{store};
};

TEST (ControlAttachments, ARegisteredControlGetsTitleTestIdAndItsParameterForItselfAndItsChildren)
{
    Parameters p;
    ControlAttachments attachments (p.set);
    juce::Slider fader;
    juce::Label inside;
    fader.addAndMakeVisible (inside);
    attachments.attachSlider (fader, "output");
    EXPECT_EQ (fader.getTitle(), "Output");
    EXPECT_EQ (testId (fader), "output");
    EXPECT_EQ (attachments.parameterIndexFor (inside), p.set.find ("output")->getParameterIndex());

    fader.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.set.find ("output")->getValue(), 0.25f) << "the slider drives its parameter";

    attachments.parameterIndexOf = [] (juce::RangedAudioParameter*) { return 7; };
    juce::ToggleButton mute;
    setTestId (mute, "header.mute");
    attachments.attachButton (mute, "mute");
    EXPECT_EQ (attachments.parameterIndexFor (mute), 7);
    EXPECT_EQ (testId (mute), "header.mute") << "an id of its own is kept";
    EXPECT_TRUE ((bool)mute.getProperties()["internal-parameter"]);

    attachments.clear();
    EXPECT_EQ (attachments.parameterIndexFor (fader), -1);
}

TEST (ControlAttachments, AnUnknownIdentifierChangesNothing)
{
    Parameters p;
    ControlAttachments attachments (p.set);
    juce::Slider knob;
    knob.setTitle ("Mine");
    attachments.attachSlider (knob, "nope");
    EXPECT_EQ (knob.getTitle(), "Mine");
    EXPECT_EQ (testId (knob), "");
    EXPECT_EQ (attachments.parameterIndexFor (knob), -1);
}

TEST (DialogLayer, ScalesTwelvePercentAboveItsBaseWithinLimitsAndShowsOnlyWithDialogs)
{
    struct Case
    {
        float base, applied;
    };
    for (const auto c : {Case{1.0f, 1.12f}, Case{3.0f, 2.8f}, Case{0.05f, 0.1f}})
    {
        DialogLayer layer;
        layer.baseScale = c.base;
        layer.coverWidth = 1000;
        layer.coverHeight = 700;
        layer.applyScale();
        EXPECT_FLOAT_EQ (layer.appliedScale, c.applied);
        EXPECT_EQ (layer.getWidth(), (int)std::ceil (1000.0f / c.applied));
        const auto covered =
            juce::Point<float> ((float)layer.getWidth(), 0.0f).transformedBy (layer.getTransform());
        EXPECT_GE (covered.x, 1000.0f);
    }

    juce::Component editor;
    DialogLayer layer;
    editor.addChildComponent (layer);
    layer.setVisible (true);
    EXPECT_FALSE (layer.isVisible()) << "no dialog, no layer";
    juce::Component overlay, dialog;
    overlay.addAndMakeVisible (dialog);
    layer.addAndMakeVisible (overlay);
    EXPECT_TRUE (layer.isVisible());
    bool self = true, children = false;
    layer.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    layer.removeChildComponent (&overlay);
    // JUCE tells a parent of a removed child only while the child shows on screen, as it does in
    // a window; off screen the test delivers that call itself.
    layer.childrenChanged();
    EXPECT_FALSE (layer.isVisible());
}

struct Pointer
{
    bool down = false;
    juce::Point<int> at;
    bool overMenu = false;
    bool menu = true;
    int dismissed = 0, asked = 0;

    void install (MenuAutoDismiss& d)
    {
        d.menuOpen = [this] { return menu; };
        d.mouseButtonDown = [this]
        {
            ++asked;
            return down;
        };
        d.mousePosition = [this] { return at; };
        d.windowBounds = [] { return juce::Rectangle<int> (100, 100, 400, 300); };
        d.isOverMenu = [this] (juce::Point<int>) { return overMenu; };
        d.onDismiss = [this] { ++dismissed; };
    }
};

TEST (MenuAutoDismiss, PollsOnlyWhileAMenuIsOpenAndAPressHeldFromBeforeItOpenedIsNoOutsidePress)
{
    juce::Component editor;
    MenuAutoDismiss dismiss (editor);
    Pointer pointer;
    pointer.install (dismiss);
    EXPECT_FALSE (dismiss.isPolling()) << "no menu, nothing to watch";
    pointer.menu = false;
    dismiss.watchOpenMenus();
    EXPECT_FALSE (dismiss.isPolling());

    // The menu opened under a press that then left the window.
    pointer.menu = true;
    pointer.down = true;
    dismiss.watchOpenMenus();
    EXPECT_TRUE (dismiss.isPolling());
    pointer.at = {50, 50};
    dismiss.poll();
    EXPECT_EQ (pointer.dismissed, 0) << "the press that opened the menu";
    pointer.down = false;
    dismiss.poll();
    pointer.down = true;
    dismiss.poll();
    EXPECT_EQ (pointer.dismissed, 1) << "a new press outside closes it";

    pointer.menu = false;
    pointer.down = false;
    dismiss.poll();
    EXPECT_FALSE (dismiss.isPolling()) << "stopped once the menus closed";
    const int asked = pointer.asked;
    dismiss.watchOpenMenus();
    EXPECT_FALSE (dismiss.isPolling());
    EXPECT_EQ (pointer.asked, asked) << "the pointer is not asked for while no menu is open";
}

TEST (MenuAutoDismiss, APressOutsideTheWindowDismissesOncePerPress)
{
    juce::Component editor;
    MenuAutoDismiss dismiss (editor);
    Pointer pointer;
    pointer.install (dismiss);

    pointer.at = {50, 50};
    pointer.down = true;
    for (int i = 0; i < 4; ++i)
        dismiss.poll();
    EXPECT_EQ (pointer.dismissed, 1) << "held over several polls";
    pointer.down = false;
    dismiss.poll();
    pointer.down = true;
    dismiss.poll();
    EXPECT_EQ (pointer.dismissed, 2) << "pressed again";

    pointer.down = false;
    dismiss.poll();
    pointer.at = {499, 399}; // inside (half-open)
    pointer.down = true;
    dismiss.poll();
    EXPECT_EQ (pointer.dismissed, 2);
    pointer.down = false;
    dismiss.poll();
    pointer.at = {500, 200}; // just outside the right edge
    pointer.overMenu = true;
    pointer.down = true;
    dismiss.poll();
    EXPECT_EQ (pointer.dismissed, 2) << "a press on a menu window keeps the menus";

    editor.setSize (10, 10);
    EXPECT_EQ (pointer.dismissed, 3) << "resizing the editor closes menus";
}

TEST (MenuAutoDismiss, WithNoMenuOpenThePointerIsNotAskedFor)
{
    juce::Component editor;
    MenuAutoDismiss dismiss (editor);
    Pointer pointer;
    pointer.install (dismiss);
    pointer.menu = false;
    pointer.at = {50, 50};
    pointer.down = true;
    for (int i = 0; i < 4; ++i)
        dismiss.poll();
    EXPECT_EQ (pointer.asked, 0);
    EXPECT_EQ (pointer.dismissed, 0);
    pointer.menu = true;
    dismiss.poll();
    EXPECT_EQ (pointer.dismissed, 1) << "a press outside once a menu is open";
}
} // namespace
namespace
{
struct CountingTimer : RefreshTimer
{
    using RefreshTimer::RefreshTimer;
    void timerCallback() override { ++calls; }
    int calls = 0;
};

int callsOver (CountingTimer& timer, int ms)
{
    const int before = timer.calls;
    test::runMessageLoopFor (std::chrono::milliseconds (ms));
    return timer.calls - before;
}

// A window on the desktop that keeps the rate of the refresh that drew its last paint, as its
// test's refresh listener reads it into refreshHz.
struct ExposedWindow : juce::Component
{
    ExposedWindow()
    {
        setBounds (100, 100, 240, 160);
        addToDesktop (0);
        setVisible (true);
    }
    ~ExposedWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        drawnAtHz = refreshHz;
        g.fillAll (juce::Colours::darkgrey);
    }

    // Has the display server report a part uncovered and gives the rate of the refresh that drew
    // it (0: not drawn within a second).
    int uncoveredDrawnAtHz()
    {
        const int before = paints;
        if (!test::sendExpose (*this, {30, 20, 100, 60}) ||
            !test::runMessageLoopUntil ([&] { return paints > before; }, std::chrono::seconds (1)))
            return 0;
        return drawnAtHz;
    }

    int paints = 0, drawnAtHz = 0, refreshHz = 0;
};
} // namespace

// On a window, the callbacks come with the window's refresh (100 Hz on a virtual display) at about
// their interval, not with every refresh; with the window gone the ordinary timer brings them
// (within its stand-by period), and back on one the refresh again; stopped, none come.
TEST (RefreshTimer, CallbacksComeWithTheWindowsRefreshAtTheirIntervalAndWithoutAWindowFromTheTimer)
{
    juce::Component window;
    window.setSize (80, 60);
    window.addToDesktop (0);
    CountingTimer timer (window);
    timer.startTimer (30);
    const int onWindow = callsOver (timer, 900);
    EXPECT_TRUE (timer.followsRefresh());
    EXPECT_GE (onWindow, 5);
    EXPECT_LE (onWindow, 45) << "a callback at every refresh";

    window.removeFromDesktop();
    EXPECT_GE (callsOver (timer, RefreshTimer::standbyMs + 500), 3) << "the ordinary timer brings them";
    EXPECT_FALSE (timer.followsRefresh());

    window.addToDesktop (0);
    EXPECT_GE (callsOver (timer, 400), 3);
    EXPECT_TRUE (timer.followsRefresh());
    EXPECT_EQ (timer.getTimerInterval(), 30);

    timer.stopTimer();
    EXPECT_EQ (callsOver (timer, 200), 0);
    EXPECT_FALSE (timer.isTimerRunning());
    window.removeFromDesktop();
}

// A component moved from a window into one on none hands its callbacks to the ordinary timer at
// once.
TEST (RefreshTimer, AComponentMovedOffItsWindowIsServedByTheTimerAtOnce)
{
    juce::Component window, elsewhere, child;
    window.setSize (80, 60);
    window.addToDesktop (0);
    window.addAndMakeVisible (child);
    CountingTimer timer (child);
    timer.startTimer (20);
    callsOver (timer, 300);
    ASSERT_TRUE (timer.followsRefresh());
    elsewhere.addAndMakeVisible (child);
    EXPECT_FALSE (timer.followsRefresh());
    EXPECT_GE (callsOver (timer, 300), 3);
    window.removeFromDesktop();
}

// A component on no window at all (an off-screen editor) is served by the timer alone.
TEST (RefreshTimer, WithoutAWindowTheTimerAloneBringsTheCallbacks)
{
    juce::Component alone;
    CountingTimer timer (alone);
    timer.startTimerHz (50);
    EXPECT_GE (callsOver (timer, 500), 5);
    EXPECT_FALSE (timer.followsRefresh());
}

// A gate that lets every other due callback pass: the pace goes on, half the callbacks come.
TEST (RefreshTimer, ACallbackTheOwnerLetsWaitIsSkippedAndThePaceGoesOn)
{
    struct Halving : CountingTimer
    {
        using CountingTimer::CountingTimer;
        bool callbackWaits (double, double) override { return (++asked % 2) == 0; }
        int asked = 0;
    };
    juce::Component alone;
    Halving timer (alone);
    timer.startTimer (20);
    callsOver (timer, 600);
    EXPECT_GE (timer.asked, 10);
    EXPECT_NEAR (timer.calls, timer.asked / 2, 1);
}

// The owner asked whether a callback waits hears when the next one can come: a period of the
// window's refresh, at the display's rate or slowed, and the interval where the timer alone brings
// the callbacks.
TEST (RefreshTimer, TheOwnerAskedWhetherACallbackWaitsHearsWhenTheNextCanCome)
{
    struct Listening : CountingTimer
    {
        using CountingTimer::CountingTimer;
        bool callbackWaits (double, double nextInMs) override
        {
            heard.push_back (nextInMs);
            return false;
        }
        std::vector<double> heard;
    };
    juce::Component window;
    window.setSize (80, 60);
    window.addToDesktop (0);
    auto& peer = *window.getPeer();
    Listening onWindow (window);
    onWindow.startTimer (5);
    ASSERT_TRUE (test::runMessageLoopUntil ([&] { return onWindow.followsRefresh(); }));
    for (const int hz : {0, 10})
    {
        onWindow.paceRefresh (hz);
        const double period = 1000.0 / peerRefreshRate (peer);
        onWindow.heard.clear();
        callsOver (onWindow, 400);
        ASSERT_FALSE (onWindow.heard.empty()) << hz;
        for (const double next : onWindow.heard)
            EXPECT_DOUBLE_EQ (next, period) << "a refresh period, paced at " << hz << " Hz";
    }
    onWindow.stopTimer();
    window.removeFromDesktop();

    juce::Component alone;
    Listening timer (alone);
    timer.startTimer (20);
    callsOver (timer, 200);
    ASSERT_FALSE (timer.heard.empty());
    for (const double next : timer.heard)
        EXPECT_EQ (next, 20.0) << "the timer's interval";
}

namespace
{
// The window's refreshes, as a listener of the peer sees them.
struct RefreshCount
{
    explicit RefreshCount (juce::Component& window) : attachment (&window, [this] { ++seen; }) {}
    int over (int ms)
    {
        const int before = seen;
        test::runMessageLoopFor (std::chrono::milliseconds (ms));
        return seen - before;
    }
    int seen = 0;
    juce::VBlankAttachment attachment;
};
} // namespace

// A timer that slows its window's refresh to 3 Hz (a period that 500 ms, the stand-by check's, is
// no multiple of) gets its callbacks with each slow refresh and keeps to it, as does another timer of the
// same window that asked for nothing (neither takes the long gaps between refreshes for a window gone); the
// display's rate comes back at once when it is asked for and when the timer stops.
TEST (RefreshTimer, APacedWindowRefreshesSlowlyEveryTimerOfItStaysOnItAndTheRateComesBack)
{
    juce::Component window;
    window.setSize (80, 60);
    window.addToDesktop (0);
    auto& peer = *window.getPeer();
    const int displayHz = peerRefreshRate (peer);
    ASSERT_GE (displayHz, 30) << "JUCE's own rate for this display";
    CountingTimer pacing (window), other (window);
    pacing.startTimer (20);
    other.startTimer (30);
    RefreshCount refreshes (window);
    refreshes.over (200);

    pacing.paceRefresh (3);
    EXPECT_EQ (peerRefreshRate (peer), 3);
    const int callsBefore = pacing.calls, otherBefore = other.calls;
    const int slow = refreshes.over (2 * RefreshTimer::standbyMs + 600);
    EXPECT_GE (slow, 3);
    EXPECT_LE (slow, 7) << "3 refreshes a second over 1.6 s";
    EXPECT_TRUE (pacing.followsRefresh());
    EXPECT_TRUE (other.followsRefresh()) << "the slow refresh is not taken for a window gone";
    EXPECT_LE (pacing.calls - callsBefore, slow + 1) << "no ordinary timer took over";
    EXPECT_LE (other.calls - otherBefore, slow + 1);
    EXPECT_GE (pacing.calls - callsBefore, slow - 1) << "each slow refresh brings a due callback";

    pacing.paceRefresh (0);
    EXPECT_EQ (peerRefreshRate (peer), displayHz) << "at once";
    EXPECT_GE (refreshes.over (500), displayHz / 4);

    pacing.paceRefresh (3);
    pacing.stopTimer();
    EXPECT_EQ (peerRefreshRate (peer), displayHz) << "a stopped timer leaves no window slow";
    window.removeFromDesktop();
}

// A window slowed to the rate of a hidden or minimised editor (4 Hz) has its stand-by look every
// eight of its periods (2 s) instead of twice a second, each slow refresh still bringing a due
// callback; taken off the desktop, it is still found gone and the ordinary timer takes over.
TEST (RefreshTimer, AWindowSlowedToTheHiddenRateIsLookedAtEveryEightPeriodsAndStillFoundGone)
{
    juce::Component window;
    window.setSize (80, 60);
    window.addToDesktop (0);
    CountingTimer timer (window);
    timer.startTimerHz (4);
    callsOver (timer, 300);
    timer.paceRefresh (4);
    callsOver (timer, RefreshTimer::standbyMs + 300); // the look set before the pace has come
    ASSERT_TRUE (timer.followsRefresh());

    const int looksBefore = timer.standbyLooks();
    const int calls = callsOver (timer, 4200);
    EXPECT_LE (timer.standbyLooks() - looksBefore, 3) << "a look every 2 s";
    EXPECT_GE (calls, 12) << "four callbacks a second, with the slow refreshes";
    EXPECT_TRUE (timer.followsRefresh());

    window.removeFromDesktop();
    EXPECT_TRUE (
        test::runMessageLoopUntil ([&] { return !timer.followsRefresh(); }, std::chrono::seconds (4)));
    EXPECT_GE (callsOver (timer, 800), 2) << "the ordinary timer brings them";
}

// JUCE picks its own rate again when a window's bounds change: the next refresh slows it again.
// A timer whose component moves to another window gives the one it left its rate back and slows
// the new one.
TEST (RefreshTimer, ThePaceOutlastsJucesOwnChoiceAndFollowsTheComponentToAnotherWindow)
{
    juce::Component first, second, child;
    for (auto* w : {&first, &second})
    {
        w->setSize (80, 60);
        w->addToDesktop (0);
    }
    first.addAndMakeVisible (child);
    const int displayHz = peerRefreshRate (*first.getPeer());
    CountingTimer timer (child);
    timer.startTimer (20);
    test::runMessageLoopFor (std::chrono::milliseconds (100));
    timer.paceRefresh (5);
    ASSERT_EQ (peerRefreshRate (*first.getPeer()), 5);

    restorePeerRefreshRate (*first.getPeer()); // what JUCE does on a change of bounds
    ASSERT_EQ (peerRefreshRate (*first.getPeer()), displayHz);
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return peerRefreshRate (*first.getPeer()) == 5; },
                                            std::chrono::seconds (2)));

    second.addAndMakeVisible (child);
    EXPECT_EQ (peerRefreshRate (*first.getPeer()), displayHz) << "the window left";
    EXPECT_EQ (peerRefreshRate (*second.getPeer()), 5) << "the window joined";
    timer.stopTimer();
    EXPECT_EQ (peerRefreshRate (*second.getPeer()), displayHz);
    for (auto* w : {&first, &second})
        w->removeFromDesktop();
}

// A part of a slowed window that the display server reports uncovered is drawn by the next refresh
// at the display's rate, not by the next slow one; the slow pace goes on after it.
TEST (RefreshTimer, APartOfAPacedWindowUncoveredIsDrawnByARefreshAtTheDisplaysRate)
{
    ExposedWindow window;
    auto& peer = *window.getPeer();
    const int displayHz = peerRefreshRate (peer);
    CountingTimer timer (window);
    timer.startTimer (20);
    // The rate each refresh came at, read before the timer's own listener (attached first: a
    // refresh calls the listeners last attached first) may slow the window again.
    juce::VBlankAttachment rates (&window, [&] { window.refreshHz = peerRefreshRate (peer); });
    test::runMessageLoopFor (std::chrono::milliseconds (200));
    timer.paceRefresh (3);
    test::runMessageLoopFor (std::chrono::milliseconds (700));

    EXPECT_EQ (window.uncoveredDrawnAtHz(), displayHz);
    test::runMessageLoopFor (std::chrono::milliseconds (100));
    EXPECT_EQ (peerRefreshRate (peer), 3) << "slow again";
    timer.stopTimer();
}

// A window taken off the desktop and put back has a new peer, which the allocator may place where
// the old one was: the pace and the uncovering both follow the new one.
TEST (RefreshTimer, AWindowMadeAgainIsPacedAndItsUncoveringDrawnAtTheDisplaysRate)
{
    ExposedWindow window;
    const int displayHz = peerRefreshRate (*window.getPeer());
    CountingTimer timer (window);
    timer.startTimer (20);
    test::runMessageLoopFor (std::chrono::milliseconds (200));
    timer.paceRefresh (3);
    test::runMessageLoopFor (std::chrono::milliseconds (500));

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        window.removeFromDesktop();
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        ASSERT_TRUE (test::runMessageLoopUntil ([&] { return peerRefreshRate (*window.getPeer()) == 3; },
                                                std::chrono::seconds (2)))
            << "the new window is slowed";
        // The rate each refresh came at, read before the timer's own listener slows the window
        // again (a refresh calls the listeners last attached first; the timer's came with the peer).
        auto* peer = window.getPeer();
        juce::VBlankAttachment rates (&window, [&] { window.refreshHz = peerRefreshRate (*peer); });
        test::runMessageLoopFor (std::chrono::milliseconds (400));
        EXPECT_EQ (window.uncoveredDrawnAtHz(), displayHz) << "uncovered, drawn at the display's rate";
    }
    timer.stopTimer();
}

TEST (TickRest, RunsEveryCallbackUntilQuietLongEnoughThenARestPeriodApart)
{
    struct Step
    {
        double at;
        std::uint64_t activity;
        bool lively;
        double nextInMs; // the refresh that brings the callbacks
        bool runs;
        const char* what;
    };
    constexpr double rest = TickRest::restAfterMs;
    // At the display's rate, and slowed to one refresh a rest period.
    constexpr double display = 1000.0 / 60.0, slowed = TickRest::restPeriodMs;
    const Step steps[] = {
        {0.0, 7, false, display, true, "the first callback"},
        {rest - 20.0, 7, false, display, true, "not yet quiet long enough"},
        {rest + 10.0, 7, false, display, false, "at rest, the last tick was 30 ms ago"},
        {rest + 75.0, 7, false, display, true, "a rest period after the last tick"},
        {rest + 95.0, 7, false, display, false, "and waits again"},
        {rest + 135.0, 8, false, display, true, "activity ends the rest at once"},
        {2 * rest + 135.0, 8, false, display, true,
         "quiet long enough again: the first callback at rest runs"},
        {2 * rest + 150.0, 8, false, display, false, "the next one waits"},
        {2 * rest + 160.0, 8, true, display, true, "something sounding ends the rest too"},
        {3 * rest + 150.0, 8, true, display, true, "and keeps every callback while it sounds"},
        {4 * rest + 150.0, 8, false, display, true, "quiet long enough after it"},
        {4 * rest + 161.0, 8, false, display, false, "at rest again"},
        {4 * rest + 240.0, 8, false, display, false, "a tick due in 10 ms waits for the next quick refresh"},
        {4 * rest + 250.0, 8, false, display, true, "which brings it"},
        {4 * rest + 360.0, 8, false, slowed, true, "a slowed refresh dispatched 10 ms late"},
        {4 * rest + 450.0, 8, false, slowed, true, "the next slowed one, on time 90 ms after it"},
        {4 * rest + 515.0, 8, false, slowed, true, "one 35 ms early is still nearer than the one after"},
        {4 * rest + 545.0, 8, false, display, false, "the display's rate back 30 ms after a tick"},
    };
    TickRest gate;
    for (const auto& step : steps)
        EXPECT_EQ (gate.runs (step.at, step.activity, step.lively, step.nextInMs), step.runs) << step.what;
    EXPECT_EQ (gate.waited(), 6u);
    gate.wake();
    EXPECT_TRUE (gate.runs (4 * rest + 560.0, 8, false, display)) << "a wake-up (the window showing again)";
    EXPECT_TRUE (gate.runs (4 * rest + 580.0, 8, false, display));
}

} // namespace halvek
