// What the preset code is told about its product (names, tag, extension, folders, size cap), the
// registered factory preset sources, and where user preset files live.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace halvek
{
struct PresetSpec
{
    juce::String maker;
    juce::String product;
    juce::String tag; // the product tag, such as "KIRU_VAZEZ"
    juce::String extension = ".kdpreset";
    juce::File baseFolder;          // empty: the per-user default
    juce::String pluginVersion;     // may be empty
    juce::int64 maxPresetBytes = 0; // 0 or less: 8 MiB

    static constexpr juce::int64 defaultMaxBytes = 8 * 1024 * 1024;
    juce::int64 maxBytes() const { return maxPresetBytes > 0 ? maxPresetBytes : defaultMaxBytes; }
};

// One factory preset compiled into the program: its text lives as long as the program.
struct FactoryPreset
{
    juce::String folder; // the kit the preset belongs to; may be empty
    juce::String name;
    const char* data = nullptr;
    std::size_t size = 0;
};

struct PresetSource
{
    juce::String name;
    std::vector<FactoryPreset> entries;
    bool flag = false;
};

namespace drums
{
// The product data folder: the base folder when set, else <config>/<maker>/<product> (the maker
// folder left out when the maker name is empty).
juce::File dataFolder (const juce::String& maker, const juce::String& product, const juce::File& base);
} // namespace drums

// The data folder of the description's maker, product and base folder.
juce::File presetDataFolder (const PresetSpec& spec);
// "User Presets" inside the data folder.
juce::File userPresetsFolder (const PresetSpec& spec);

// Most folder levels below the user presets folder that are listed.
inline constexpr int maxPresetFolderDepth = 8;

// The file of a user preset path. Parts are joined to the user presets folder as text (never
// through getChildFile, which reads "~" as the home folder): empty or blank parts, "." and ".."
// are dropped; the last part plus the extension is the file name ("Preset" when no part is
// left). A part holding "\" or a control character names no file: the result is then empty.
juce::File userPresetFile (const juce::String& userPath, const PresetSpec& spec);
} // namespace halvek
