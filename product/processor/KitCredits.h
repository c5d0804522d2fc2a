// The licence and credits a kit carries in its content record ("content.json": who recorded it,
// where it comes from), as the About box lists them for the installed kits.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kiru
{
struct KitCredits
{
    juce::String kit;
    juce::String licence;      // may hold several lines
    juce::StringArray credits; // one line each
};

// The record of the kit whose description is at `path`: inside a packed kit, beside a source kit's
// description. None when it cannot be read or names neither a licence nor credits. Texts are made
// printable and cut to a readable length. Any thread: it reads the kit file.
std::optional<KitCredits> readKitCredits (const juce::String& kit, const juce::String& path);
} // namespace kiru
