// The engine settings' hover tips.
#include "settings/engine/EngineSettings.h"

namespace halvek::drums
{
// Looks up a hover tip by its key in a fixed table, walking it from the top and returning the
// first match. The keys must equal the tip keys the card's rows and actions carry; a key changed
// on one side only finds no text, and the lookup then answers an empty string rather than failing.
juce::String engineSettingTip (const juce::String& key)
{
    // The texts must stay plain ASCII, because the juce::String constructor that takes a const
    // char* does not read UTF-8.
    static const std::pair<const char*, const char*> tips[] = {
        {"preload", "Raise if you experience dropouts, lower it to save memory. \"Small\" suits an SSD, "
                    "\"Large\" an older drive."},
        {"bothkits", "Keeps both kits ready for instant switching. Turn it off to save RAM."},
        {"solo", "X-OR: one solo button at a time. Shift-click to latch. Alt-click clears/solos everything."},
        {"voices", "How many sounds can ring at once. Lower it if your computer struggles."},
        {"quality", "Sound quality while you play. Low saves CPU, High sounds a bit better."},
        {"offline", "Sound quality when you bounce. High sounds the best."},
        {"miss", "What happens if your computer can't keep up, and a hit is lost."},
        {"keylights", "Lights the keys of a Komplete Kontrol keyboard in the kit's colours."},
        {"welcome", "Plays the welcome video while a kit loads."},
        {"values", "Shows a knob's or fader's value while you turn it."},
        {"window", "Drag the corner to resize. \"Make Default\" opens Kiru Vazez at this size from now on."},
        {"pitch", "Natural maintains timbre and transient detail, with slightly higher CPU usage."},
        {"midichannel", "Select MIDI input channel."},
        {"makeDefault", "New instances start with this setting."},
        {"reset", "Puts every setting back to Factory."},
    };
    for (const auto& [k, text] : tips)
        if (key == k)
            return text;
    return {};
}
} // namespace halvek::drums
