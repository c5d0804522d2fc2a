// The kit preset menu's view of a drum processor: its preset access, the name of the kit its kit
// host has loaded, preset picks (a preset of another kit loads that kit first) and its notices.
// Message thread.
#pragma once

#include "editor/presets/KitPresetMenu.h"
#include "processor/drum/DrumProcessor.h"

namespace halvek::drums
{
class ProcessorPresetMenuHost : public KitPresetMenuHost
{
public:
    explicit ProcessorPresetMenuHost (DrumProcessor& p) : processor (p) {}

    PresetAccess presetAccess() const override { return processor.presetAccess(); }

    juce::String loadedKitName() const override
    {
        return processor.kitHost_.status.load() == KitHost::kitLoaded ? processor.state_.kitName.get()
                                                                      : juce::String();
    }

    int loadPreset (const PresetId& id) override { return processor.loadPreset (id); }
    void report (Notice notice) override { processor.notices_.report (notice); }

private:
    DrumProcessor& processor;
};
} // namespace halvek::drums
