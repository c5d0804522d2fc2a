// What an open menu publishes for UI automation: its pickable rows and the test id of the
// highlighted custom row. Nothing in the instrument reads these; message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace halvek::e2e
{
struct MenuEntry
{
    juce::String path; // folder labels and the row label joined by "/"
    std::function<void()> action;
    bool enabled = true;
};

// The rows of the menu shown last; cleared when its popup closes.
std::vector<MenuEntry>& openMenuEntries();
// The test id of the custom row under the pointer.
juce::String& highlightedTestId();
} // namespace halvek::e2e
