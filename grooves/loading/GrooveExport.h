// Writing a groove out as a new MIDI file for dragging into other programs: notes translated to
// the map in use, time scaled by the groove speed, into the per-user MIDI export folder.
#pragma once

#include "grooves/library/GrooveAnalysis.h"
#include "grooves/loading/GrooveLoader.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace halvek::drums
{
// The export folder made ready: created 0700 when missing; refused (false) when it is a link, is
// not a folder, belongs to another user or is open to others.
bool prepareExportFolder (const juce::File& folder);

// The written file, or an empty file on any failure. `speed` is the "grooveSpeed" choice
// (0 "x1/2", 1 "x1", 2 "x2"); `settings` gives the session's groove and its copy.
juce::File exportGrooveMidi (KitSurface& surface, const GrooveSettings& settings, const std::string& id,
                             int speed);
} // namespace halvek::drums
