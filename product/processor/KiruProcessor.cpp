// Construction, the generic processor's product hooks, the factory grooves' installation, the
// manifest address, the preset access record and the plug-in factory.
#include "product/processor/KiruProcessor.h"

#include "product/editor/AboutBox.h"

#include "product/editor/KiruEditor.h"

#include "core/platform/Environment.h"
#include "core/platform/Folders.h"
#include "core/threads/BackgroundPool.h"
#include "editor/menu/DevCommands.h"
#include "processor/product/DataFolders.h"
#include "product/description/KiruProduct.h"
#include "product/grooves/GroovePack.h"
#include "skin/menus/SkinMenus.h"

namespace
{
std::atomic<bool> grooveInstallRunning{false};

// The maker's content download endpoint; the kit downloads fetch the manifest below it.
constexpr const char* contentEndpoint = "https://content.halvek.example";

std::mutex providerMutex;
kiru::KitDownloads::Provider& provider()
{
    static kiru::KitDownloads::Provider installed;
    return installed;
}
} // namespace

void kiru::KitDownloads::setProvider (Provider next)
{
    const std::lock_guard lock (providerMutex);
    provider() = std::move (next);
}

std::shared_ptr<kiru::KitDownloads> kiru::KitDownloads::forManifest (const juce::String& manifest,
                                                                     const juce::File& kitsFolder, int version)
{
    Provider current;
    {
        const std::lock_guard lock (providerMutex);
        current = provider();
    }
    return current ? current (manifest, kitsFolder, version) : nullptr;
}

KiruProcessor::KiruProcessor() : DrumProcessor (kiru::buildProduct(), 0)
{
    state_.keysOpen.set (true);
    if (state_.libraryFolder.get() != product_.kitsFolder.getFullPathName())
        state_.libraryFolder.set (product_.kitsFolder.getFullPathName());
    migrateKitFolders();
    if (const auto last = state_.lastKit.get(); last.isEmpty() || !juce::File (last).exists())
        state_.lastKit.set (kitDescriptionPath (groove));

    // An old news cache of earlier releases.
    halvek::drums::dataFolder (product_).getChildFile ("promotions.json").deleteFile();

    kitDownloads = kiru::KitDownloads::forManifest (contentManifestUrl().toString (true), kitsFolder(),
                                                    kiru::contentVersion);
    if (kitDownloads != nullptr)
        kitDownloads->setKitPaths (this, [this] (const juce::String& kit) { return kitDescriptionPath (kit); });

    // The kit surface: the skin's groove reinstall, the built-in grooves and the top bar's look.
    surface.reinstallGrooves = [this] { reinstallGrooves(); };
    surface.grooveReader = [] (const std::string& name) { return kiru::readBuiltInGroove (juce::String (name)); };
    surface.uiDefaults["ui.topBar"].assign (1, '2');

    startGrooveSetUp();
    halvek::e2e::DevCommands::set ("kit", this, [this] (const juce::StringArray&) {
        return halvek::e2e::DevCommands::Reply{true, kitStateText()};
    });
}

KiruProcessor::~KiruProcessor()
{
    halvek::e2e::DevCommands::remove ("kit", this);
    if (kitDownloads != nullptr)
    {
        for (const auto& kit : removingKits)
            kitDownloads->setRemoving (kit, false);
        kitDownloads->setKitPaths (this, nullptr);
    }
}

juce::String KiruProcessor::kitStateText() const
{
    switch (kitHost_.status.load())
    {
    case halvek::drums::KitHost::loadingKit: return "loading";
    case halvek::drums::KitHost::kitLoaded: return "ready";
    case halvek::drums::KitHost::loadFailed: return "failed";
    default: return "empty";
    }
}

//==================================================================================================
// Factory grooves.

bool KiruProcessor::reinstallGroovesInBackground (const juce::File& target, std::function<void()> completion)
{
    if (grooveInstallRunning.exchange (true))
        return false;
    // The job holds the pool: a pool released while the job waits would drop it.
    auto pool = halvek::backgroundPool();
    pool->addJob (
        [pool, target, completion = std::move (completion)]
        {
            kiru::reinstallGroovePack (target);
            grooveInstallRunning.exchange (false);
            if (completion)
                completion();
        });
    return true;
}

void KiruProcessor::reinstallGrooves()
{
    const auto target = kiru::defaultGroovesFolder().getChildFile ("Kiru Grooves");
    reinstallGroovesInBackground (target, [done = grooveInstallDone] { done->exchange (true); });
}

// The first instance of a process sets the groove folders up in the background (restoring
// missing or emptied grooves and stamping the pack); later ones find the pack complete.
void KiruProcessor::startGrooveSetUp()
{
    if (kiru::groovePackComplete.load() || grooveInstallRunning.exchange (true))
        return;
    auto pool = halvek::backgroundPool();
    pool->addJob (
        [pool, done = grooveInstallDone]
        {
            kiru::prepareGrooveFolders();
            grooveInstallRunning.exchange (false);
            done->exchange (true);
        });
}

juce::URL KiruProcessor::contentManifestUrl()
{
    const auto overridden =
        halvek::platform::environmentValue (std::string (halvek::platform::contentManifestVariable).c_str());
    if (overridden.isNotEmpty())
        return juce::URL (overridden);
    return juce::URL (juce::String (contentEndpoint) + "/kiru-drums/content-v" + juce::String (kiru::contentVersion) +
                      ".json");
}

halvek::drums::PresetAccess KiruProcessor::presetAccess() const
{
    halvek::drums::PresetAccess access;
    access.userFolderLabel = [] (const juce::String& folder)
    { return "User Presets " + (folder.startsWith ("Tesk") ? folder.substring (4) : folder); };
    access.shortNames = true;
    access.markKitDefault = true;
    return access;
}

//==================================================================================================
// Generic hooks.

void KiruProcessor::setStateInformation (const void* data, int size)
{
    DrumProcessor::setStateInformation (data, size);
    if (wrapperType == wrapperType_Undefined || std::exchange (stateRestoredOnce, true))
        return;
    juce::StringArray kept;
    for (const auto& line : juce::StringArray::fromLines (state_.skinVars.get()))
        if (!line.startsWith ("ui.page="))
            kept.add (line);
    if (const auto text = kept.joinIntoString ("\n"); text != state_.skinVars.get())
        state_.skinVars.set (text);
    if (state_.kitPages.get().isNotEmpty())
        state_.kitPages.set ({});
    restoredStandalone = wrapperType == wrapperType_Standalone;
}

std::optional<juce::String> KiruProcessor::startupKit()
{
    if (const auto kit = startupKitChoice(); kit.isNotEmpty())
        return kitDescriptionPath (kit);
    return state_.lastKit.get();
}

bool KiruProcessor::kitDownloading()
{
    const auto* kit = kitHost_.current();
    return kit != nullptr && kitDownloads != nullptr &&
           kitDownloads->hasUnfinishedDownload (juce::File (kit->path).getFileNameWithoutExtension());
}

juce::String KiruProcessor::productKitLocation (const juce::String& name)
{
    return isProductKit (name) && isKitUsable (name) ? kitDescriptionPath (name) : juce::String();
}

juce::String KiruProcessor::kitFileFor (const juce::String& name, const juce::String& path)
{
    if (!isProductKit (name))
        return DrumProcessor::kitFileFor (name, path);
    return isKitUsable (name) ? kitDescriptionPath (name) : juce::String();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The product's editors show skins through the skin view.
    halvek::drums::skin::installSkinViewWithMenus();
    return new KiruProcessor();
}

bool KiruProcessor::showAbout (juce::Component* editor)
{
    kiru::showAbout (editor, *this);
    return true;
}

juce::AudioProcessorEditor* KiruProcessor::createEditor()
{
    return new KiruEditor (*this);
}
