// Folders and files of user presets.
#include "presets/PresetDescription.h"

#include "core/platform/Folders.h"

namespace halvek
{
// Turns the product description into folders, and a user preset path into a file below them. Each
// folder function builds on the one before it: data folder, user presets folder, preset file.
// Nothing is created on disk here; an empty file is the answer for a path that is refused.
juce::File drums::dataFolder (const juce::String& maker, const juce::String& product, const juce::File& base)
{
    // A set base folder is used as it is, without maker or product below it.
    if (base != juce::File())
        return base;
    auto folder = platform::userConfigFolder();
    if (maker.isNotEmpty())
        folder = folder.getChildFile (maker);
    return folder.getChildFile (product);
}

juce::File presetDataFolder (const PresetSpec& spec)
{
    return drums::dataFolder (spec.maker, spec.product, spec.baseFolder);
}

juce::File userPresetsFolder (const PresetSpec& spec)
{
    return presetDataFolder (spec).getChildFile ("User Presets");
}

juce::File userPresetFile (const juce::String& userPath, const PresetSpec& spec)
{
    juce::StringArray parts;
    for (const auto& part : juce::StringArray::fromTokens (userPath, "/", {}))
    {
        // "Kits/../ /Kick" is thus read as "Kits/Kick".
        if (part.trim().isEmpty() || part == "." || part == "..")
            continue;
        for (auto p = part.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // One such character refuses the whole path; dropping just the part would name a
            // different preset.
            if (c == '\\' || c < 0x20 || c == 0x7f)
                return {};
        }
        parts.add (part);
    }
    if (parts.isEmpty())
        parts.add ("Preset");
    // The extension is appended, not exchanged, so a name with a dot stays whole: "Kick 1.2"
    // becomes "Kick 1.2.kdpreset".
    parts.getReference (parts.size() - 1) += spec.extension;

    const auto folder = userPresetsFolder (spec);
    const juce::File file (folder.getFullPathName() + "/" + parts.joinIntoString ("/"));
    // Last check on the finished path: the file has to lie below the user presets folder.
    return file.isAChildOf (folder) ? file : juce::File();
}
} // namespace halvek
