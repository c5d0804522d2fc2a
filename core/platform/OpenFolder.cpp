#include "core/platform/OpenFolder.h"

#include <memory>

namespace halvek::platform
{
void openFolder (const juce::File& folder)
{
    (void) folder.createDirectory();
    auto shown = folder;
    while (! shown.isDirectory() && shown.getParentDirectory() != shown)
        shown = shown.getParentDirectory();
    // The opener lives until the next folder is opened, so the launched process is not cut off.
    static std::unique_ptr<juce::ChildProcess> opener;
    opener = std::make_unique<juce::ChildProcess>();
    opener->start (juce::StringArray { "xdg-open", shown.getFullPathName() }, 0);
}
} // namespace halvek::platform
