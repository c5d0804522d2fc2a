// Copying groove files and folders under free names.
#include "grooves/library/GrooveCopy.h"

#include "core/platform/Folders.h"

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

juce::String problemOf (const juce::File& file, const juce::String& problem)
{
    return file.getFullPathName() + ": " + problem;
}

// Copies to a target that did not exist a moment ago; a target that appeared meanwhile is left
// alone. The problem text when it failed (a partial target is removed), else empty.
juce::String copyToNewFile (const juce::File& source, const juce::File& target)
{
    // The source is opened before the target, so an unreadable source leaves no empty target
    // behind.
    juce::FileInputStream in (source);
    if (!in.openedOk())
        return problemOf (source, "cannot be read");
    // Needed because a JUCE FileOutputStream on an existing file appends to it rather than
    // failing.
    if (target.exists())
        return problemOf (target, "already exists");
    // The inner block closes the output stream before the result is acted on, so a partial target
    // is no longer open when it is deleted.
    bool written = false;
    {
        juce::FileOutputStream out (target);
        if (!out.openedOk())
            return problemOf (target, "cannot be written");
        // The comma expression flushes before the status is read, so an error that shows only when
        // the buffer reaches the disk counts as a failure. The byte count must also match the
        // source's size; an empty source passes with 0 == 0.
        written =
            out.writeFromInputStream (in, -1) == source.getSize() && (out.flush(), out.getStatus().wasOk());
    }
    if (written)
        return {};
    target.deleteFile();
    return problemOf (target, "could not be written completely");
}

// A negative limit means no limit.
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

// Numbering starts at 2: "Beat.mid", then "Beat (2).mid". The name is only found, not reserved, so
// a caller must hold grooveNameMutex until it has created the file or folder.
juce::File uniqueChildOf (const juce::File& folder, const juce::String& name, const juce::String& suffix)
{
    auto candidate = platform::childFile (folder, name + suffix);
    for (int n = 2; candidate.exists(); ++n)
        candidate = platform::childFile (folder, name + " (" + juce::String (n) + ")" + suffix);
    return candidate;
}

// Sources are handled one by one, and a failure adds a problem line and moves on to the next. Only
// a destination that cannot be created ends the whole copy.
GrooveCopyResult copyGrooveFiles (const std::vector<juce::File>& sources, const juce::File& destination,
                                  std::int64_t maxBytes)
{
    GrooveCopyResult result;
    const auto tooLarge = [&] (const juce::File& file) {
        result.problems.add (
            problemOf (file, "larger than " + juce::String (maxBytes) + " bytes, not copied"));
    };
    // Creating a folder that already exists counts as success in JUCE, so this fails only when
    // there is no usable folder.
    if (!destination.createDirectory())
    {
        result.problems.add (problemOf (destination, "the folder cannot be created"));
        return result;
    }
    for (const auto& source : sources)
    {
        if (source.isDirectory())
        {
            std::vector<juce::File> files;
            // Lists without a size limit so that oversized files can be reported rather than
            // silently left out. The list is complete before the new folder is made, so a
            // destination inside the source does not feed these copies back in.
            for (const auto& file : midiFilesBelow (source, -1))
            {
                if (fitsGrooveSize (file, maxBytes))
                    files.push_back (file);
                else
                    tooLarge (file);
            }
            // Checked before a name is taken, so a folder with nothing to copy leaves no empty
            // folder in the destination.
            if (files.empty())
                continue;
            juce::File top;
            {
                // The lock covers only choosing the name and creating the folder. Once the folder
                // exists its name is taken, and the long copying below runs without holding up
                // other jobs.
                const std::lock_guard lock (grooveNameMutex());
                top = uniqueChildOf (destination, source.getFileName(), {});
                if (!top.createDirectory())
                {
                    result.problems.add (problemOf (top, "the folder cannot be created"));
                    continue;
                }
            }
            bool copiedAny = false;
            for (const auto& file : files)
            {
                // Subfolders are kept: "fills/a.mid" below the source becomes "fills/a.mid" below
                // the new folder. A relative path that climbs out of it is not copied.
                const auto target = top.getChildFile (file.getRelativePathFrom (source));
                if (!target.isAChildOf (top))
                    continue;
                if (!target.getParentDirectory().createDirectory())
                {
                    result.problems.add (
                        problemOf (target.getParentDirectory(), "the folder cannot be created"));
                    continue;
                }
                if (const auto problem = copyToNewFile (file, target); problem.isNotEmpty())
                    result.problems.add (problem);
                else
                    copiedAny = true;
            }
            if (copiedAny)
                result.created.push_back (top);
        }
        else if (source.existsAsFile() && hasMidiExtension (source))
        {
            if (!fitsGrooveSize (source, maxBytes))
            {
                tooLarge (source);
                continue;
            }
            // Held through the copy, unlike for folders, because a file's name is taken only once
            // copyToNewFile has created it.
            const std::lock_guard lock (grooveNameMutex());
            // The extension is rewritten in lower case, so "Beat.MID" arrives as "Beat.mid".
            const auto target = uniqueChildOf (destination, source.getFileNameWithoutExtension(), ".mid");
            if (const auto problem = copyToNewFile (source, target); problem.isNotEmpty())
                result.problems.add (problem);
            else
                result.created.push_back (target);
        }
    }
    return result;
}
} // namespace halvek::drums
