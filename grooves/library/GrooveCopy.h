// Copying MIDI grooves into the user grooves folder: which files of a picked folder count as
// grooves, and free names that never overwrite what is there.
#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace halvek::drums
{
// A ".mid" extension in any letter case.
bool hasMidiExtension (const juce::File& file);

// Every file below the folder, at any depth, with a ".mid" extension in any letter case, hidden
// files included, symbolic links followed without cycles; at most `maxBytes` large when that is
// not negative. In the order the folder listing gives.
std::vector<juce::File> midiFilesBelow (const juce::File& folder, std::int64_t maxBytes);

// The first of name + suffix, name + " (2)" + suffix, " (3)" ... that does not exist in the folder.
juce::File uniqueChildOf (const juce::File& folder, const juce::String& name, const juce::String& suffix);

struct GrooveCopyResult
{
    std::vector<juce::File> created; // in source order
    // One "path: problem" line per groove that was not copied (too large, unreadable, unwritable).
    juce::StringArray problems;
};

// Copies the sources into the destination (created when missing): a file with a ".mid"
// extension and at most `maxBytes` becomes name + ".mid" under a free name; a folder becomes a
// new folder under a free name holding its groove files at their relative paths (listed only when
// one of them was copied); anything else is skipped. Nothing existing is overwritten, and a source
// is only ever read. Safe on any thread; copies in one process never pick the same name.
GrooveCopyResult copyGrooveFiles (const std::vector<juce::File>& sources, const juce::File& destination,
                                  std::int64_t maxBytes);
} // namespace halvek::drums
