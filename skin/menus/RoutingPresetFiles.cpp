// Routing preset files: listing, ticks, loading, writing and the folder commands.
#include "skin/menus/RoutingPresetFiles.h"

#include "core/platform/OpenFolder.h"
#include "core/platform/SafeFileWrite.h"

#include <algorithm>

namespace halvek::drums::skin
{
juce::File routingPresetFile (const RoutingPresets& routing, const juce::String& name)
{
    // The extension is appended, not substituted: "v1.2" becomes "v1.2.routing", and the listing
    // strips only that last part again.
    return routing.folder.getChildFile (name + routingExtension);
}

std::vector<juce::String> routingPresetNames (const juce::File& folder)
{
    std::vector<juce::String> names;
    if (!folder.isDirectory())
        return names;
    for (const auto& file :
         folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + routingExtension,
                                juce::File::FollowSymlinks::yes))
        names.push_back (file.getFileNameWithoutExtension());
    // The order in which a folder is read is not fixed, hence the sort; "Kit 2" comes before "Kit
    // 10".
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b, false) < 0; });
    return names;
}

// Reads the file from disk at each call. Trimming makes a final line break irrelevant, while
// differences inside the text still count.
bool routingPresetIsCurrent (const RoutingPresets& routing, const juce::String& name)
{
    if (!routing.currentText)
        return false;
    // An unreadable file loads as the empty text.
    return routingPresetFile (routing, name).loadFileAsString().trim() == routing.currentText().trim();
}

void loadRoutingPreset (const RoutingPresets& routing, const juce::String& name)
{
    const auto file = routingPresetFile (routing, name);
    // A missing file would load as empty text and be applied as an empty routing, so its existence
    // is tested first.
    if (routing.apply && file.existsAsFile())
        routing.apply (file.loadFileAsString().trim());
}

juce::Result writeRoutingFile (const RoutingPresets& routing, const juce::File& file)
{
    // Tested before the folder is created, so a failure here leaves nothing behind on disk.
    if (!routing.currentText)
        return juce::Result::fail (file.getFullPathName() + ": no routing to save");
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (file.getFullPathName() + ": " + made.getErrorMessage());
    // The pairs must be replaced first; the other way round, each CR LF would turn into two line
    // feeds.
    return platform::replaceFileSafely (file,
                                        routing.currentText().replace ("\r\n", "\n").replace ("\r", "\n"));
}

juce::File routingSaveTarget (const juce::File& picked)
{
    // Both "Mix" and "Mix.txt" become "Mix.routing".
    return picked.withFileExtension (routingExtension);
}

bool runRoutingPresetCommand (const RoutingPresets& routing, const std::string& id)
{
    if (id.starts_with ("routing:"))
    {
        // The prefix is 8 characters long, so "routing:Live" loads "Live".
        loadRoutingPreset (routing, juce::String (id.substr (8)));
        return true;
    }
    if (id == "routingDefault")
    {
        // With either hook empty nothing happens, yet the id still counts as handled.
        if (routing.makeDefault && routing.currentText)
            routing.makeDefault (routing.currentText());
        return true;
    }
    if (id == "routingFolder")
    {
        platform::openFolder (routing.folder);
        return true;
    }
    return false;
}
} // namespace halvek::drums::skin
