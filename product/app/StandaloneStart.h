// The standalone program's start once its settings file and log exist: the holder with the
// product's processor, the single-input rule, the device fallbacks, the "Audio/MIDI Setup" hook of
// the engine settings, the pinned rate, the buffer floor and the main window; a first start that
// finds no audio device opens the Audio/MIDI Setup card over the editor. Message thread.
#pragma once

#include "product/standalone/StandaloneWindow.h"

#include <functional>
#include <memory>

namespace juce
{
struct StandaloneStart
{
    String title = "Kiru Vazez";
    PropertySet* settings = nullptr; // null: start without the saved state (--fresh-state)
    double sampleRate = 0.0;         // above 0: the rate asked of the device
    // The device types; empty: the program's own (ALSA and JACK).
    std::function<void (AudioDeviceManager&)> deviceTypes;
    // The window's content when the processor has no editor.
    std::function<std::unique_ptr<Component> (HalvekStandaloneHolder&)> statusView;
};

std::unique_ptr<HalvekStandaloneWindow> startStandaloneWindow (const StandaloneStart& start);
// Undoes what the start installed beside the window (the engine settings' hook).
void endStandalone();

// The settings key that remembers that a start without a device has offered the card.
inline constexpr const char* audioSetupOfferedKey = "audioSetupOffered";
} // namespace juce
