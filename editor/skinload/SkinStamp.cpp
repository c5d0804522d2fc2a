// Skin stamps from the file facts and a walk of the skin's folder.
#include "editor/skinload/SkinStamp.h"

#include "core/files/FileFacts.h"

namespace halvek::drums::skin
{
std::string skinStamp (const std::string& skinPath)
{
    auto facts = FileFacts::instance();
    juce::File entry (skinPath);
    auto known = facts->get (entry);
    // An entry inside a packed kit takes the container's facts.
    for (int step = 0; step < 8 && (! known.exists || known.isDirectory); ++step)
    {
        entry = entry.getParentDirectory();
        known = facts->get (entry);
    }
    auto stamp = std::to_string (known.size) + "/" + std::to_string (known.modified);

    const juce::File file (skinPath);
    if (file.existsAsFile())
    {
        int count = 0;
        std::int64_t newest = 0;
        for (const auto& item : juce::RangedDirectoryIterator (file.getParentDirectory(), true, "*",
                                                                juce::File::findFiles, juce::File::FollowSymlinks::yes))
        {
            ++count;
            newest = std::max<std::int64_t> (newest, item.getModificationTime().toMilliseconds());
        }
        stamp += "/" + std::to_string (count) + "/" + std::to_string (newest);
    }
    return stamp;
}
} // namespace halvek::drums::skin
