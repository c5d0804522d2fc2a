// Callbacks with the window's refresh, an ordinary timer standing by.
#include "editor/shell/RefreshTimer.h"

#include "core/juce/PeerRefresh.h"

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
    fallback.startTimer (paced ? standbyInterval() : intervalMs);
}

void RefreshTimer::stopTimer()
{
    intervalMs = 0;
    paced = false;
    fallback.stopTimer();
    paceRefresh (0);
}

void RefreshTimer::paceRefresh (int hz)
{
    // The same pace again: each refresh and each change of window already apply it.
    if (std::max (0, hz) == pace)
        return;
    pace = std::max (0, hz);
    if (pace > 0 || pacedPeer != nullptr)
        applyPace();
}

void RefreshTimer::applyPace()
{
    auto* peer = owner.getPeer();
    // A window made again may get the address of the one it replaced: its id tells them apart.
    const bool samePeer = peer != nullptr && pacedPeer == peer && pacedPeerId == peer->getUniqueID();
    if (pacedPeer != nullptr && (!samePeer || pace == 0))
    {
        if (juce::ComponentPeer::isValidPeer (pacedPeer))
        {
            halvek::removePeerExposeListener (*pacedPeer, exposeWatch);
            halvek::restorePeerRefreshRate (*pacedPeer);
        }
        pacedPeer = nullptr;
    }
    // A window already at the pace is left alone, so that its phase is kept.
    if (pace == 0 || peer == nullptr || !halvek::setPeerRefreshRate (*peer, pace) || pacedPeer == peer)
        return;
    pacedPeer = peer;
    pacedPeerId = peer->getUniqueID();
    halvek::addPeerExposeListener (*peer, exposeWatch);
}

void RefreshTimer::exposed()
{
    // The next refresh comes one period of the display's rate from now and draws the uncovered
    // part; that refresh slows the window again.
    if (pacedPeer != nullptr && pace > 0 && juce::ComponentPeer::isValidPeer (pacedPeer))
        halvek::restorePeerRefreshRate (*pacedPeer);
}

int RefreshTimer::standbyInterval() const
{
    auto* peer = owner.getPeer();
    const int hz = peer != nullptr ? halvek::peerRefreshRate (*peer) : 0;
    return hz > 0 ? std::max (standbyMs, standbyPeriods * 1000 / hz) : standbyMs;
}

double RefreshTimer::refreshGap() const
{
    auto* peer = owner.getPeer();
    const int hz = peer != nullptr ? halvek::peerRefreshRate (*peer) : 0;
    return hz > 0 ? std::max<double> (refreshGapMs, 2500.0 / hz) : refreshGapMs;
}

void RefreshTimer::refreshed()
{
    if (!isTimerRunning())
        return;
    const double now = nowMs();
    lastRefresh = now;
    // JUCE picked its own rate again (the window's bounds changed).
    if (pace > 0)
        applyPace();
    if (!paced)
    {
        paced = true;
        fallback.startTimer (standbyInterval());
    }
    // Due once the interval has nearly passed: a 30 ms timer at a 100 Hz refresh comes with every
    // third refresh, a 16 ms one with every second (at 60 Hz with each).
    const double slack = std::min (4.0, intervalMs * 0.25);
    if (now - lastFired >= intervalMs - slack)
    {
        auto* peer = owner.getPeer();
        const int hz = peer != nullptr ? halvek::peerRefreshRate (*peer) : 0;
        fire (now, std::max (static_cast<double> (intervalMs), hz > 0 ? 1000.0 / hz : 0.0));
    }
}

void RefreshTimer::fallbackFired()
{
    const double now = nowMs();
    if (paced)
    {
        ++looks;
        if (now - lastRefresh < refreshGap())
        {
            // The window's rate changed since the look was set (slowed or back).
            if (const int interval = standbyInterval(); fallback.getTimerInterval() != interval)
                fallback.startTimer (interval);
            return;
        }
        leaveRefresh();
    }
    fire (now, intervalMs);
}

void RefreshTimer::fire (double now, double nextInMs)
{
    lastFired = now;
    if (!callbackWaits (now, nextInMs))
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
    if (pace > 0 || pacedPeer != nullptr)
        applyPace();
}
} // namespace halvek
