// What a MIDI note is called: sharps, octaves from -2, so that note 60 is C3.
#pragma once

#include <juce_core/juce_core.h>

namespace halvek::drums::skin
{
/** "C-2" for note 0, "C3" for 60, "G8" for 127; only notes 0..127 are passed. */
juce::String noteName (int note);
} // namespace halvek::drums::skin
