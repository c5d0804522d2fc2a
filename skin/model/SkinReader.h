// Reading a skin description ("skin.json") into the skin model. Reading never throws for bad
// content: every problem becomes a "where: what" message and the model keeps what could be read.
#pragma once

#include "skin/model/Skin.h"

#include <juce_core/juce_core.h>

#include <string>

namespace halvek::drums::skin
{
// Reads the file (a plain file or an entry of a packed kit container) and parses it with its
// parent folder. Safe on any thread.
LoadResult loadSkin (const juce::File& skinFile);

// Turns description text into a skin; relative paths resolve against the folder and may not
// leave it.
LoadResult parseSkin (const juce::String& text, const juce::File& folder);

// Merges an "images" object into the result's image table; paths are relative to base and must
// stay inside root. Messages at where + "." + name.
void readImages (LoadResult& result, const juce::var& images, const juce::File& root, const juce::File& base,
                 const std::string& where);
} // namespace halvek::drums::skin
