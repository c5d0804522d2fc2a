// The name of a file without its extension, kept for the path it was worked out for: the editor's
// tick asks it of the same path again and again, and juce::File parses the whole path each time.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
template <typename Path> class FileStem
{
public:
    // As juce::File (path).getFileNameWithoutExtension().
    const juce::String& of (const Path& path)
    {
        if (!known || path != lastPath)
        {
            stem = juce::File (juce::String (path)).getFileNameWithoutExtension();
            lastPath = path;
            known = true;
        }
        return stem;
    }

private:
    bool known = false;
    Path lastPath;
    juce::String stem;
};
} // namespace halvek
