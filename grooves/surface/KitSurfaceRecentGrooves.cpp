// Recording the recently used grooves (the groove's content key moves to the front of
// "recent.txt", which keeps at most the newest entries) and toggling favourites. Message thread.
#include "core/files/FileFacts.h"
#include "grooves/surface/KitSurface.h"
#include "kit/container/KitContainer.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// A groove read out of a packed kit has no file of its own to hand to another program.
bool insidePackedKit (const KitSurface& surface, const std::string& path)
{
    const auto kit = surface.drumMaps.kitHost ? surface.drumMaps.kitHost() : nullptr;
    return kit != nullptr && sampler::isKitContainer (kit->path) && path.rfind (kit->path + "/", 0) == 0;
}
} // namespace

void KitSurface::noteRecentGroove (const std::string& id)
{
    if (recentFile == juce::File())
        return;
    if (insidePackedKit (*this, grooveFilePath (id)))
        return;
    reloadGrooveLists();
    const auto key = grooveContentKey (id);
    if (key == 0)
        return;
    if (!recentEntries.empty() && recentEntries.front().key == key)
        return;
    std::erase_if (recentEntries, [key] (const RecentGroove& entry) { return entry.key == key; });
    recentEntries.insert (recentEntries.begin(), {key, id});
    if (recentEntries.size() > maxRecentGrooves)
        recentEntries.resize (maxRecentGrooves);

    // A failed write keeps the new order in memory and says so; the file is read again once it
    // changes.
    if (const auto saved = writeListFile (recentFile, formatRecentGrooves (recentEntries)); saved.failed())
        reportWriteProblem ("Couldn't save your recent grooves", saved);
    else
        recentTime = FileFacts::instance()->record (recentFile).modified;
    ++recentCount;
}
} // namespace halvek::drums
