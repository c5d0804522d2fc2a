// The program's editor: the generic drum editor, whose header menu also opens JUCE's audio and
// MIDI device selector for the standalone device.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace halvek::drums
{
class DrumProcessor;
}

namespace kiru
{
// A new editor, opened (sized, ticking).
juce::AudioProcessorEditor* createAppEditor (halvek::drums::DrumProcessor& processor);
} // namespace kiru
