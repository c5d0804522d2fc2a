// Generates preset documents: a small factory set for two kits ("Kit A", "Kit B") and damaged
// files, one per way a preset file can be refused.
#pragma once

#include "presets/PresetDescription.h"

#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <string>
#include <vector>

namespace halvek::test
{
inline constexpr const char* fixtureTag = "KIRU_VAZEZ";

// The preset description of the fixtures' product, its data folder at base.
PresetSpec fixtureSpec (const juce::File& base);

// A preset document as XML text: root "HALVEK_PRESET" of the product, the state element with the
// given preset fields, parameters ({id, value}) and a "KIT" section naming the kit.
std::string presetDocument (const std::string& product, const std::map<juce::String, juce::String>& fields,
                            const std::vector<std::pair<juce::String, double>>& params = {});

// The factory set: "Kit A" (a start preset "Kit A - Start", "Warm" and a variant preset), "Kit B"
// ("Kit B - Start") and one preset at the source's top level ("Init"). The texts live as long as
// the program.
std::vector<FactoryPreset> factorySet();

struct DamagedFile
{
    std::string name; // file name, with the extension
    std::string bytes;
    int status; // the status reading it must give
};

// Truncated, bad stream count, other product, 8 MiB + 1, nested too deep, bad UTF-8, no state
// element, binary garbage, empty.
std::vector<DamagedFile> damagedFiles();

// Writes the bytes as the whole file (an empty file too, which replaceWithData would delete).
bool writeBytes (const juce::File& file, const std::string& bytes);

// Writes the factory set as files "<folder>/<name>.kdpreset" and the damaged files into folder.
void writeFixtures (const juce::File& folder);
} // namespace halvek::test
