// The standalone settings file and its one-time move.
#include "product/standalone/SettingsFile.h"

#include "core/platform/Folders.h"

namespace halvek
{
namespace
{
const juce::String maker{"Halvek"};
const juce::String product{"Kiru Vazez"};
const juce::String suffix{".settings"};
} // namespace

juce::PropertiesFile::Options standaloneSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = product;
    options.filenameSuffix = suffix;
    options.osxLibrarySubFolder = "Application Support";
    options.folderName = maker + "/" + product;
    return options;
}

juce::File standaloneSettingsFile()
{
    return platform::productConfigFolder (maker, product).getChildFile (product + suffix);
}

juce::File oldStandaloneSettingsFile()
{
    return platform::userConfigFolder().getChildFile (product + suffix);
}

bool moveOldSettingsFile (const juce::File& from, const juce::File& to)
{
    if (!from.existsAsFile() || to.exists())
        return false;
    if (!to.getParentDirectory().createDirectory().wasOk())
        return false;
    if (!from.copyFileTo (to))
    {
        to.deleteFile(); // a partial copy would stand in for the real file at the next start
        return false;
    }
    return from.deleteFile();
}
} // namespace halvek
