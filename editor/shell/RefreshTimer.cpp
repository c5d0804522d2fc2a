// Callbacks with the window's refresh, an ordinary timer standing by.
#include "editor/shell/RefreshTimer.h"

#include <algorithm>

namespace halvek
{
namespace
{
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

RefreshTimer::RefreshTimer (juce::Component& ownerIn)
    : owner (ownerIn), refresh (&ownerIn, [this] { refreshed(); })
{
    owner.addComponentListener (&watch);
}

RefreshTimer::~RefreshTimer()
{
    stopTimer();
    owner.removeComponentListener (&watch);
}

void RefreshTimer::startTimer (int interval)
{
    intervalMs = std::max (1, interval);
    lastFired = nowMs();
    fallback.startTimer (paced ? standbyMs : intervalMs);
}

void RefreshTimer::stopTimer()
{
    intervalMs = 0;
    paced = false;
    fallback.stopTimer();
}

void RefreshTimer::refreshed()
{
    if (!isTimerRunning())
        return;
    const double now = nowMs();
    lastRefresh = now;
    if (!paced)
    {
        paced = true;
        fallback.startTimer (standbyMs);
    }
    // Due once the interval has nearly passed: a 30 ms timer at a 100 Hz refresh comes with every
    // third refresh, a 16 ms one with every second (at 60 Hz with each).
    const double slack = std::min (4.0, intervalMs * 0.25);
    if (now - lastFired >= intervalMs - slack)
        fire (now);
}

void RefreshTimer::fallbackFired()
{
    const double now = nowMs();
    if (paced)
    {
        if (now - lastRefresh < refreshGapMs)
            return;
        leaveRefresh();
    }
    fire (now);
}

void RefreshTimer::fire (double now)
{
    lastFired = now;
    if (!callbackWaits (now))
        timerCallback();
}

void RefreshTimer::leaveRefresh()
{
    paced = false;
    if (isTimerRunning())
        fallback.startTimer (intervalMs);
}

void RefreshTimer::windowChanged()
{
    // Moved off its window (into a component on none), no refresh comes: the ordinary timer takes
    // over at once.
    if (paced && owner.getPeer() == nullptr)
        leaveRefresh();
}
} // namespace halvek
