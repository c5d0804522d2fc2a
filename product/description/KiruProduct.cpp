// The product's description: names, versions, folders, outputs, mixer channel order and the
// natural-pitch defaults.
#include "product/description/KiruProduct.h"

#include "core/platform/Environment.h"
#include "core/platform/Folders.h"
#include "processor/product/DataFolders.h"
#include "product/presets/FactoryPresets.h"

namespace kiru
{
namespace
{
// Fills in the description that the generic drum processor works from: folders, outputs, mixer
// channels and interface variables. The kits and built-in grooves folders can each be replaced
// through an environment variable; a relative value is taken from the working directory, an
// absolute one as it stands, and an empty one leaves the default. The other paths set here ignore
// those variables. Each call to buildProduct returns a new description, but the migration runs
// only on the first.
juce::File overriddenOr (std::string_view variable, const juce::File& fallback)
{
    const auto value = halvek::platform::environmentValue (std::string (variable).c_str());
    return value.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (value) : fallback;
}

juce::File sharedFolder()
{
    return halvek::platform::userDataFolder().getChildFile (makerName).getChildFile (productName);
}
} // namespace

juce::File defaultKitsFolder()
{
    return sharedFolder().getChildFile ("Kits");
}

// The query reads product=kiru-drums&version=1.2.1&country=US; the country is fixed and does not
// follow the user's system.
juce::URL newsFeedUrl()
{
    return juce::URL ("https://news.halvek.example/data/news")
        .withParameter ("product", "kiru-drums")
        .withParameter ("version", productVersion)
        .withParameter ("country", "US");
}

halvek::drums::DrumProduct buildProduct()
{
    // Once per process, before any folder of the product is looked at.
    static const bool migrated = []
    {
        // Runs in the initialiser of a local static, which the language executes once, on the
        // first call.
        halvek::drums::migrateLegacyData();
        return true;
    }();
    (void)migrated;

    halvek::drums::DrumProduct product;
    product.name = productName;
    product.maker = makerName;
    product.displayName = productName;
    product.tag = "KIRU_VAZEZ";
    product.presetExtension = ".kdpreset";
    product.version = productVersion;
    product.factoryPresets = factoryPresets();

    product.kitsFolder = overriddenOr (halvek::platform::kitsVariable, defaultKitsFolder());
    const auto grooves = sharedFolder().getChildFile ("Grooves");
    product.groovesFolder = overriddenOr (halvek::platform::groovesVariable, grooves.getChildFile ("Kiru Grooves"));
    product.userGroovesFolder = grooves.getChildFile ("User Grooves");
    // dataFolder is handed the product as filled so far, so whatever it reads must be assigned
    // above this line.
    product.favouritesFile = halvek::drums::dataFolder (product).getChildFile ("favourites.txt");
    product.builtInGroovesName = "Kiru Grooves";
    product.kitManagerName = "Manage Kits";
    product.naturalPitch = true;
    product.welcomeVideo = true;
    product.groovesFolderServesKit = true;
    product.naturalDefaults = &pitchDefaults;
    product.fixedVariantPieces = {"curses"};

    product.mainOutputName = "Out";
    product.stereoOutputs = 18;
    product.monoOutputs = 18;
    product.auStereoOutputs = 25;
    product.auMonoOutputs = 0;

    product.channelGroups = {{"hihat", "xhat"}, {"return:reverb_short", "return:reverb_long"}};
    // Sixteen channels and two returns. The groups above and the stereo list below name the same
    // ids, so a renamed id has to change in all the lists that hold it.
    product.channelIds = {"kick_in", "kick_sub", "kick_trig", "snare_top", "snare_bottom", "snare_trig",
                          "tom_1",   "tom_2",    "tom_3",     "tom_4",     "tom_5",        "hihat",
                          "xhat",    "ride",     "oh",        "room",      "return:reverb_short",
                          "return:reverb_long"};
    product.stereoChannels = {"kick_trig", "snare_trig", "oh", "room", "return:reverb_short", "return:reverb_long"};
    // A map's empty line for one of these chokes takes its notes from the kit's own mapping.
    product.chokeIds = {"ride_choke", "splash_choke", "stack_choke"};

    product.overlayPages = {"settings", "info"};
    product.keptAcrossSkins = {"ui.settingsPage"};
    product.globalVars = {"ui.linkToms"};
    product.perSkinVars = {"ui.selectedBus"};
    // Both variables named just above get a starting value here.
    product.varDefaults = {{"ui.linkToms", "1"}, {"ui.selectedBus", "master"}};
    return product;
}
} // namespace kiru
