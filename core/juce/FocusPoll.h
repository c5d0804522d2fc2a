// JUCE's poll of which top-level window is active. JUCE looks every 1.7 s, in every state, whether
// the focus moved to or from one of its top-level windows, and starts looking again, quickly at
// first, whenever a window is added or removed or its focus changes. While none of its windows
// shows there is nothing to find: the poll may rest until one shows again. Message thread only.
// Compiled with JUCE's gui_basics module (core/juce/GuiBasicsModule.cpp), which alone can reach the
// window manager that runs the poll.
#pragma once

namespace juce
{
class Component;
} // namespace juce

namespace halvek
{
// Stops the poll if no top-level window shows; `hidden`, a window the caller has just found hidden,
// is not asked again.
void restFocusPoll (const juce::Component* hidden);
// Starts the poll again at once, as a window added or focused does.
void wakeFocusPoll();
// Whether the poll runs (false without any top-level window).
bool focusPollRuns();
} // namespace halvek
