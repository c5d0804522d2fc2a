/*
 * Tells whether a path names a regular file that can be opened or, failing that, an entry listed
 * in the index of the container file the path leads into.
 */
#include "kit/container/FileOrEntry.h"

#include "kit/container/KitContainer.h"
#include "kit/container/KitText.h"
#include "kit/files/RegularFile.h"

namespace halvek::drums
{
bool fileOrEntryExists (const std::string& path)
{
    if (path.empty())
        return false;
    if (openRegularFile (path) != nullptr)
        return true;
    std::string container, entry;
    if (!sampler::splitContainerPath (path, container, entry))
        return false;
    const auto index = sampler::readKitFileIndex (container);
    return index.has_value() && sampler::findKitFileEntry (*index, entry) != nullptr;
}
} // namespace halvek::drums
