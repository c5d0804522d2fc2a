// Derived values of the product description.
#include "processor/product/DrumProduct.h"

#include "core/platform/Environment.h"
#include "core/platform/Folders.h"
#include "processor/product/DataFolders.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// Upper limit for stereo and mono buses together, not for each kind.
constexpr int maxOutputBuses = 64;

juce::File overriddenOr (std::string_view variable, const juce::File& fallback)
{
    // The view need not end in a null character, so it is copied into a string before its
    // characters are passed on.
    const auto value = platform::environmentValue (std::string (variable).c_str());
    // A relative override resolves against the working directory; an absolute path replaces it
    // entirely.
    return value.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (value) : fallback;
}
} // namespace

OutputCounts outputCounts (const DrumProduct& product)
{
    OutputCounts counts;
    counts.stereo = std::clamp (product.stereoOutputs, 1, maxOutputBuses);
    // Stereo is clamped first and mono gets what is left: 60 stereo and 10 mono give 60 and 4,
    // while 70 and 5 give 64 and 0. As stereo is at most 64, the upper bound here cannot fall
    // below zero, which std::clamp requires.
    counts.mono = std::clamp (product.monoOutputs, 0, maxOutputBuses - counts.stereo);
    return counts;
}

juce::File dataFolder (const DrumProduct& product)
{
    // The product's own maker folder also gathers what older spellings of it hold (once).
    if (product.maker == makerWord)
        return userDataFolder (juce::File::createLegalFileName (product.name), {});
    return platform::productConfigFolder (product.maker, juce::File::createLegalFileName (product.name));
}

DrumProduct minimalProduct (juce::String name)
{
    DrumProduct product;
    product.name = std::move (name);
    product.maker = "Halvek";
    product.displayName = product.name;
    // "Kiru Vazez" becomes "KIRU_VAZEZ".
    product.tag = product.name.toUpperCase().replaceCharacter (' ', '_');
    product.presetExtension = ".hpreset";
    product.version = "1.0.0";
    const auto shared = platform::userDataFolder().getChildFile (product.maker).getChildFile (product.name);
    product.kitsFolder = overriddenOr (platform::kitsVariable, shared.getChildFile ("Kits"));
    product.groovesFolder = overriddenOr (platform::groovesVariable, shared.getChildFile ("Grooves"));
    product.userGroovesFolder = product.groovesFolder.getChildFile ("User Grooves");
    // Needs maker and name set above, since dataFolder() reads both and may merge older folders on
    // disk.
    product.favouritesFile = dataFolder (product).getChildFile ("favourites.txt");
    product.builtInGroovesName = "Grooves";
    return product;
}
} // namespace halvek::drums
