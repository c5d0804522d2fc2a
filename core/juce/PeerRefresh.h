// The pace of a window's refresh. JUCE's Linux window runs a timer at the display's rate (100 Hz
// where the display gives none) that dispatches the window's pending repaints and calls its refresh
// listeners, whether anything is to be drawn or not; a window whose owner knows it is at rest may
// slow it, and puts JUCE's own rate back before anything must be drawn promptly. Message thread
// only. Compiled with JUCE's gui_basics module (core/juce/GuiBasicsModule.cpp), which alone can
// reach the timer.
#pragma once

namespace juce
{
class Component;
class ComponentPeer;
} // namespace juce

namespace halvek
{
// Refreshes `peer` `hz` times a second from now on (1 to 1000), until JUCE picks its own rate again
// (it does when the window's bounds change) or restorePeerRefreshRate. Leaves a peer already at that
// rate alone, so that its phase is kept. False for a peer that is not a Linux window's.
bool setPeerRefreshRate (juce::ComponentPeer& peer, int hz);
// The rate JUCE picks for the display the window is on, at once: the next refresh comes one
// period of that rate from now.
void restorePeerRefreshRate (juce::ComponentPeer& peer);
// The peer's refresh rate now in Hz (rounded; 0 when its refresh is stopped or it is not a Linux
// window's).
int peerRefreshRate (const juce::ComponentPeer& peer);

// `listener`'s handleCommandMessage (0) is called whenever the display server asks for a part of
// the window to be drawn again (the window uncovered), just before that part is marked for the
// next refresh to draw. A listener leaves before it is destroyed; one left on a peer that is
// destroyed is forgotten with it. Nothing for a peer that is not a Linux window's.
void addPeerExposeListener (juce::ComponentPeer& peer, juce::Component& listener);
void removePeerExposeListener (juce::ComponentPeer& peer, juce::Component& listener);
} // namespace halvek
