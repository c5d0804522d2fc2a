// A short message for the user, with the severity and once-mode that decide how it is shown.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
struct Notice
{
    // 0 to 3. Severity 3 is shown in a message box when no presenter exists and is never pushed
    // out of a full queue; the instrument's own notices use 1.
    int severity = 1;

    // The identity of the notice: at most one notice per key is queued, and once-modes remember it.
    juce::String key;
    juce::String title;
    juce::String message;

    // 0 every time; 1 once per notice centre; 2 once per process; 3 once ever ("notices.xml").
    int onceMode = 0;
};
} // namespace halvek
