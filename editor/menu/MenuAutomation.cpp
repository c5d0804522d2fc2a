// The process-wide automation records of menus.
#include "editor/menu/MenuAutomation.h"

namespace halvek::e2e
{
std::vector<MenuEntry>& openMenuEntries()
{
    static std::vector<MenuEntry> entries;
    return entries;
}

juce::String& highlightedTestId()
{
    static juce::String id;
    return id;
}
} // namespace halvek::e2e
