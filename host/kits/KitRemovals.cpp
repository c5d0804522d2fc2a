#include "host/kits/KitRemovals.h"

#include <mutex>
#include <set>

namespace halvek::drums
{
namespace
{
// Full paths, ordered as juce::File orders them (case-sensitively on this platform).
struct RemovalSet
{
    std::mutex mutex;
    std::set<juce::File> files;
};

RemovalSet& removals()
{
    static RemovalSet set; // made on first use, destroyed at program exit
    return set;
}
} // namespace

bool isKitBeingRemoved (const std::string& path)
{
    const auto text = juce::String::fromUTF8 (path.c_str());
    if (!juce::File::isAbsolutePath (text))
        return false; // only full paths are ever listed; this also keeps juce::File off relative text
    const juce::File file (text);
    auto& set = removals();
    const std::lock_guard lock (set.mutex);
    return set.files.count (file) != 0;
}

void markKitRemoval (const juce::File& file)
{
    auto& set = removals();
    const std::lock_guard lock (set.mutex);
    set.files.insert (file);
}

void unmarkKitRemoval (const juce::File& file)
{
    auto& set = removals();
    const std::lock_guard lock (set.mutex);
    set.files.erase (file);
}
} // namespace halvek::drums
