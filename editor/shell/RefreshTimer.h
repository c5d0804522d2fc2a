// A timer for a component's periodic work whose callbacks ride on the refresh of the window that
// holds the component. JUCE runs that refresh for every window at the display's rate (100 Hz where
// the display gives none), shown, hidden or minimised, so it wakes the message thread anyway; a
// callback that comes with it costs no wake-up of its own, where an ordinary timer wakes JUCE's
// timer thread and the message thread once more per callback. Without a window, or while its
// refresh does not come, an ordinary timer brings the callbacks. An owner at rest may slow the
// window's refresh itself (paceRefresh). Same calls as juce::Timer; message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace halvek
{
class RefreshTimer
{
public:
    explicit RefreshTimer (juce::Component& owner);
    virtual ~RefreshTimer();

    virtual void timerCallback() = 0;
    // Asked before each callback that is due (`nowMs` of the hi-res counter; the next one can come
    // `nextInMs` later: a period of the window's refresh, or the interval on the ordinary timer):
    // true lets this one pass while the pace goes on, as an owner at rest does.
    virtual bool callbackWaits (double nowMs, double nextInMs) { return false; }

    // The first callback comes once the interval has passed, at the first refresh after it (a
    // refresh's period at most late); later ones as near the interval as the refreshes allow.
    void startTimer (int intervalMs);
    void startTimerHz (int hz) { startTimer (hz > 0 ? 1000 / hz : 0); }
    void stopTimer();
    bool isTimerRunning() const noexcept { return intervalMs > 0; }
    int getTimerInterval() const noexcept { return intervalMs; }
    // Whether the window's refresh brings the callbacks now (read by tests).
    bool followsRefresh() const noexcept { return paced; }

    // Slows the refresh of the owner's window to `hz` times a second, for an owner at rest whose
    // window has nothing to draw more often; 0 puts the display's own rate (as JUCE picks it) back
    // at once, so that the next refresh, which dispatches the window's pending repaints, comes one
    // period of that rate later. Kept when JUCE picks its rate again (as it does when the window's
    // bounds change: the next refresh slows it again) and when the owner moves to another window
    // (the one it left gets its rate back). A part of the window uncovered is drawn by a refresh at
    // the display's rate. Stopping the timer puts the rate back.
    void paceRefresh (int hz);
    int refreshPace() const noexcept { return pace; }

    // While the refresh brings the callbacks, the ordinary timer looks every standbyMs, or every
    // standbyPeriods periods of a slower refresh (a window hidden or minimised, 4 Hz: every 2 s),
    // whether one came in the last refreshGapMs, or two and a half periods of a slower refresh (a
    // window taken off the desktop refreshes no more), and takes over if none did.
    static constexpr int standbyMs = 500;
    static constexpr int standbyPeriods = 8;
    static constexpr int refreshGapMs = 100;
    // How many times the ordinary timer looked while the refresh brought the callbacks (read by
    // tests).
    int standbyLooks() const noexcept { return looks; }

private:
    struct Fallback : juce::Timer
    {
        explicit Fallback (RefreshTimer& t) : timer (t) {}
        void timerCallback() override { timer.fallbackFired(); }
        RefreshTimer& timer;
    };

    // The owner moved to another window or off any.
    struct Watch : juce::ComponentListener
    {
        explicit Watch (RefreshTimer& t) : timer (t) {}
        void componentParentHierarchyChanged (juce::Component&) override { timer.windowChanged(); }
        RefreshTimer& timer;
    };

    // Told of the slowed window's Expose events (through a component's command message, the form
    // JUCE's hook takes).
    struct ExposeWatch : juce::Component
    {
        explicit ExposeWatch (RefreshTimer& t) : timer (t) {}
        void handleCommandMessage (int) override { timer.exposed(); }
        RefreshTimer& timer;
    };

    void refreshed();
    void exposed();
    void fallbackFired();
    void fire (double now, double nextInMs);
    void leaveRefresh();
    void windowChanged();
    void applyPace();
    double refreshGap() const;
    int standbyInterval() const;

    juce::Component& owner;
    Fallback fallback{*this};
    Watch watch{*this};
    ExposeWatch exposeWatch{*this};
    juce::VBlankAttachment refresh;
    int intervalMs = 0;
    double lastFired = 0.0;   // ms, hi-res counter: the start or the last callback
    double lastRefresh = 0.0; // ms: the last refresh seen while running
    bool paced = false;
    int looks = 0;
    int pace = 0;                             // Hz; 0: the display's own
    juce::ComponentPeer* pacedPeer = nullptr; // the window slowed, only compared or checked valid
    juce::uint32 pacedPeerId = 0;             // its unique id
};
} // namespace halvek
