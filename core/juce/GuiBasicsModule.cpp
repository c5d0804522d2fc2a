// JUCE's gui_basics module, compiled here in place of its own source so that the same translation
// unit may reach the refresh timer of a Linux window's peer and the top-level windows' focus poll:
// the timer is a private member, and the poll a private base, of classes that JUCE defines only
// inside that source.
#include <juce_gui_basics/juce_gui_basics.cpp>

#include "FocusPoll.h"
#include "PeerRefresh.h"

// The members reached below and what they do (updateVBlankTimer restarts the timer only when its
// interval in milliseconds differs from the rate in Hz it picked) are those of this release: any
// other must be looked at again before it is built. So must the window manager's poll: a timer
// it starts again itself whenever a window is added or removed or its focus changes.
static_assert (JUCE_MAJOR_VERSION == 7 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 5,
               "the window refresh and focus poll access is written for JUCE 7.0.5's Linux peer");
#if !JUCE_LINUX
#error "the window refresh access is written for JUCE's Linux peer"
#endif

namespace halvek
{
namespace
{
// Access is not checked for the names in an explicit instantiation's arguments; the friends that
// this one instantiation defines hand the two private members out.
template <auto timerMember, auto updateMember> struct PeerAccess
{
    friend juce::Timer& refreshTimerOf (juce::LinuxComponentPeer& peer) { return peer.*timerMember; }
    friend void pickJuceRefreshRate (juce::LinuxComponentPeer& peer) { (peer.*updateMember)(); }
};
template struct PeerAccess<&juce::LinuxComponentPeer::vBlankManager,
                           &juce::LinuxComponentPeer::updateVBlankTimer>;
juce::Timer& refreshTimerOf (juce::LinuxComponentPeer& peer);
void pickJuceRefreshRate (juce::LinuxComponentPeer& peer);

juce::LinuxComponentPeer* linuxPeer (const juce::ComponentPeer& peer)
{
    return dynamic_cast<juce::LinuxComponentPeer*> (const_cast<juce::ComponentPeer*> (&peer));
}

// JUCE's own choice where the display gives no rate.
constexpr int fallbackHz = 100;
} // namespace

bool setPeerRefreshRate (juce::ComponentPeer& peer, int hz)
{
    auto* native = linuxPeer (peer);
    if (native == nullptr)
        return false;
    auto& timer = refreshTimerOf (*native);
    const int interval = 1000 / juce::jlimit (1, 1000, hz);
    if (timer.getTimerInterval() != interval)
        timer.startTimer (interval);
    return true;
}

void restorePeerRefreshRate (juce::ComponentPeer& peer)
{
    auto* native = linuxPeer (peer);
    if (native == nullptr)
        return;
    auto& timer = refreshTimerOf (*native);
    // Stopped first: JUCE compares the running interval with the rate it picks and would leave a
    // 10 Hz timer (100 ms) alone on a 100 Hz display.
    timer.stopTimer();
    pickJuceRefreshRate (*native);
    // No display holds the window's bounds: JUCE picks nothing, and its fallback serves.
    if (!timer.isTimerRunning())
        timer.startTimerHz (fallbackHz);
}

// JUCE's own hook, which its OpenGL contexts use to hear of the window's Expose events.
void addPeerExposeListener (juce::ComponentPeer& peer, juce::Component& listener)
{
    juce::juce_LinuxAddRepaintListener (&peer, &listener);
}

void removePeerExposeListener (juce::ComponentPeer& peer, juce::Component& listener)
{
    juce::juce_LinuxRemoveRepaintListener (&peer, &listener);
}

int peerRefreshRate (const juce::ComponentPeer& peer)
{
    auto* native = linuxPeer (peer);
    if (native == nullptr)
        return 0;
    const int interval = refreshTimerOf (*native).getTimerInterval();
    return interval > 0 ? juce::roundToInt (1000.0 / interval) : 0;
}
namespace
{
// The window manager's timer: a private base, which a C-style cast (and only such a cast) reaches.
juce::Timer* focusPollOf (juce::TopLevelWindowManager* manager)
{
    return manager != nullptr ? (juce::Timer*)manager : nullptr;
}
} // namespace

void restFocusPoll (const juce::Component* hidden)
{
    auto* manager = juce::TopLevelWindowManager::getInstanceWithoutCreating();
    auto* poll = focusPollOf (manager);
    // A poll at its quick first interval has a check queued (a window was minimised, added or
    // focused): that check marks the windows inactive, so it runs before the poll rests.
    if (poll == nullptr || !poll->isTimerRunning() || poll->getTimerInterval() <= 10)
        return;
    for (auto* window : manager->windows)
        if (window != hidden && window->isShowing())
            return;
    poll->stopTimer();
}

void wakeFocusPoll()
{
    juce::juce_checkCurrentlyFocusedTopLevelWindow();
}

bool focusPollRuns()
{
    auto* poll = focusPollOf (juce::TopLevelWindowManager::getInstanceWithoutCreating());
    return poll != nullptr && poll->isTimerRunning();
}
} // namespace halvek
