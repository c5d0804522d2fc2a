// Note names of the notes menus.
#include "skin/texts/NoteNames.h"

namespace halvek::drums::skin
{
juce::String noteName (int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}
} // namespace halvek::drums::skin
