#include "core/platform/XdgOpen.h"

#include <memory>

namespace halvek::platform
{
bool xdgOpen (const juce::String& argument)
{
    // The opener lives until the next one starts, so the launched process is not cut off.
    static std::unique_ptr<juce::ChildProcess> opener;
    opener = std::make_unique<juce::ChildProcess>();
    return opener->start (juce::StringArray{"xdg-open", argument}, 0);
}
} // namespace halvek::platform
