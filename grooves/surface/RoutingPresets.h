// Where routing presets live and the processor's hooks onto its routing: the current "outputs"
// text, applying a text as one undoable change, and storing a text as the default of new
// instances. Filled by the processor; each hook may be empty. Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace halvek::drums
{
struct RoutingPresets
{
    juce::File folder; // ".routing" files, one preset each
    std::function<juce::String()> currentText;
    std::function<void (const juce::String&)> apply;
    std::function<void (const juce::String&)> makeDefault;
};
} // namespace halvek::drums
