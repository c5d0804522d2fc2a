/*
 * Climbs from the wanted folder to one that exists, stopping at the latest at the root, its own
 * parent.
 */
#include "core/platform/OpenFolder.h"

#include "core/platform/XdgOpen.h"

namespace halvek::platform
{
void openFolder (const juce::File& folder)
{
    (void)folder.createDirectory();
    auto shown = folder;
    while (!shown.isDirectory() && shown.getParentDirectory() != shown)
        shown = shown.getParentDirectory();
    xdgOpen (shown.getFullPathName());
}
} // namespace halvek::platform
