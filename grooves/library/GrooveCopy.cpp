// Copying groove files and folders under free names.
#include "grooves/library/GrooveCopy.h"

#include <mutex>

namespace halvek::drums
{
namespace
{
// Choosing a free name and taking it happen under one lock, so two copy jobs of this process
// never choose the same target.
std::mutex& grooveNameMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Copies through a target that did not exist a moment ago: the file is created exclusively
// first, so a target that appeared meanwhile is left alone (false).
bool copyToNewFile (const juce::File& source, const juce::File& target)
{
    juce::FileInputStream in (source);
    if (!in.openedOk() || target.exists())
        return false;
    {
        juce::FileOutputStream out (target);
        if (!out.openedOk())
            return false;
        if (out.writeFromInputStream (in, -1) == source.getSize() && (out.flush(), out.getStatus().wasOk()))
            return true;
    }
    target.deleteFile();
    return false;
}

bool fitsGrooveSize (const juce::File& file, std::int64_t maxBytes)
{
    return maxBytes < 0 || file.getSize() <= maxBytes;
}
} // namespace

bool hasMidiExtension (const juce::File& file)
{
    return file.getFileExtension().equalsIgnoreCase (".mid");
}

std::vector<juce::File> midiFilesBelow (const juce::File& folder, std::int64_t maxBytes)
{
    std::vector<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::noCycles))
        if (const auto& file = entry.getFile(); hasMidiExtension (file) && fitsGrooveSize (file, maxBytes))
            found.push_back (file);
    return found;
}

juce::File uniqueChildOf (const juce::File& folder, const juce::String& name, const juce::String& suffix)
{
    auto candidate = folder.getChildFile (name + suffix);
    for (int n = 2; candidate.exists(); ++n)
        candidate = folder.getChildFile (name + " (" + juce::String (n) + ")" + suffix);
    return candidate;
}

std::vector<juce::File> copyGrooveFiles (const std::vector<juce::File>& sources,
                                         const juce::File& destination, std::int64_t maxBytes)
{
    destination.createDirectory();
    std::vector<juce::File> created;
    for (const auto& source : sources)
    {
        if (source.isDirectory())
        {
            const auto files = midiFilesBelow (source, maxBytes);
            if (files.empty())
                continue;
            juce::File top;
            {
                const std::lock_guard lock (grooveNameMutex());
                top = uniqueChildOf (destination, source.getFileName(), {});
                if (!top.createDirectory())
                    continue;
            }
            bool copiedAny = false;
            for (const auto& file : files)
            {
                const auto target = top.getChildFile (file.getRelativePathFrom (source));
                if (!target.isAChildOf (top) || !target.getParentDirectory().createDirectory())
                    continue;
                copiedAny = copyToNewFile (file, target) || copiedAny;
            }
            if (copiedAny)
                created.push_back (top);
        }
        else if (source.existsAsFile() && hasMidiExtension (source) && fitsGrooveSize (source, maxBytes))
        {
            const std::lock_guard lock (grooveNameMutex());
            const auto target = uniqueChildOf (destination, source.getFileNameWithoutExtension(), ".mid");
            if (copyToNewFile (source, target))
                created.push_back (target);
        }
    }
    return created;
}
} // namespace halvek::drums
