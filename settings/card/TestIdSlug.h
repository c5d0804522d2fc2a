// The slug a label gives the test ids of settings controls ("settings." + slug).
#pragma once

#include <juce_core/juce_core.h>

namespace halvek
{
// Letters and digits lower-cased; every run of other characters one "-", none at either end. So
// "Audio/MIDI Setup..." gives "audio-midi-setup" and an empty text an empty slug.
juce::String testIdSlug (const juce::String& text);
} // namespace halvek
