// Sample path resolution and the kit folder rule.
#include "kit/reader/KitPaths.h"
#include "kit/reader/SamplePath.h"

#include <gtest/gtest.h>

namespace halvek::sampler
{
// A path is tried as an edit path first, then as an absolute one, and anything else is joined to
// the kit's samples with a slash.
TEST (SamplePath, ResolvesAgainstTheKitsSamples)
{
    struct Case
    {
        const char* samples;
        const char* path;
        const char* expected;
    };
    // "@edits/" counts only at the very start and with its slash; it becomes the samples path plus
    // ".edits/". A leading slash, a backslash or a letter with a colon marks an absolute path.
    // Nothing is normalised, so ".." and letter case stay.
    const Case cases[] = {
        { "/k/Kit.hkit", "@edits/snare/1.wav", "/k/Kit.hkit.edits/snare/1.wav" },
        { "/k", "@edits/", "/k.edits/" },
        { "/k", "@edits", "/k/@edits" },
        { "/k", "x/@edits/a", "/k/x/@edits/a" },
        { "/k", "/abs/a.wav", "/abs/a.wav" },
        { "/k", "\\abs\\a.wav", "\\abs\\a.wav" },
        { "/k", "C:/a.wav", "C:/a.wav" },
        { "/k", "c:", "c:" },
        { "/k", "C", "/k/C" },
        { "/k/Samples", "Snare/1.wav", "/k/Samples/Snare/1.wav" },
        { "", "Snare/1.wav", "/Snare/1.wav" },
        { "/k", "", "/k/" },
        { "/k", "../up/./a.WAV", "/k/../up/./a.WAV" },
    };
    for (const auto& c : cases)
    {
        KitDescription kit;
        kit.samples = c.samples;
        EXPECT_EQ (resolveSamplePath (kit, c.path), c.expected) << c.samples << " + " << c.path;
    }
}

TEST (KitPaths, FolderOfAKitFile)
{
    // Either slash separates; a bare file name gives ".", and a file in the root keeps "/".
    const std::pair<const char*, const char*> cases[] = {
        { "kit.json", "." }, { "/k/kit.json", "/k" }, { "a\\b\\kit.json", "a\\b" },
        { "/kit.json", "/" }, { "dir/", "dir" },
    };
    for (const auto& [path, folder] : cases)
        EXPECT_EQ (kitFolderOf (path), folder) << path;
    // Joining to the root must not double the slash.
    EXPECT_EQ (joinKitPath ("/", "a"), "/a");
    EXPECT_EQ (joinKitPath (".", "a"), "./a");
    EXPECT_TRUE (isAbsoluteKitPath ("C:x"));
    EXPECT_FALSE (isAbsoluteKitPath (""));
}
} // namespace halvek::sampler
