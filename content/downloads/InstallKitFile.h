// Putting a finished kit file in place of the installed one.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::drums::content
{
// Renames the work file over the kit file in one step, so that the kit's name always names a
// whole kit (the old one until the rename, the new one after it; readers holding the old file
// open keep reading it), then syncs the folder so that the new name outlives a crash. The two
// files must be in one folder. Throws std::runtime_error "path: problem" when the rename fails.
void moveIntoPlace (const juce::File& workFile, const juce::File& kitFile);
} // namespace halvek::drums::content
