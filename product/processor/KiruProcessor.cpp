// Construction, the generic processor's product hooks, the factory grooves' installation, the
// manifest address, the preset access record and the plug-in factory.
#include "product/processor/KiruProcessor.h"

#include "product/editor/AboutBox.h"

#include "product/editor/KiruEditor.h"

#include "content/net/Request.h"
#include "content/news/PromoClient.h"
#include "core/platform/Environment.h"
#include "core/platform/Folders.h"
#include "core/threads/BackgroundPool.h"
#include "editor/menu/DevCommands.h"
#include "kit/seal/ContentKeyFile.h"
#include "kit/seal/ContentKeyRing.h"
#include "processor/product/DataFolders.h"
#include "product/description/KiruProduct.h"
#include "product/grooves/GroovePack.h"
#include "skin/menus/SkinMenus.h"

namespace
{
// Sets a drum processor up for one product and answers the generic processor's questions about it.
// The constructor repairs the kit settings first, then creates the news client and the kit
// downloads and registers callbacks that reach back into this object; the destructor takes those
// callbacks out again. Groove installation runs on the background pool, where this process-wide
// flag admits one job at a time and each job clears it when its work is done. The hooks at the end
// turn kit names into file paths and hold back a product kit that is not usable.
std::atomic<bool> grooveInstallRunning{false};

// The maker's content download endpoint; the kit downloads fetch the manifest below it.
constexpr const char* contentEndpoint = "https://content.halvek.example";

// The content key: the first key of the key file (HALVEK_CONTENT_KEY_FILE, else the setting), every
// key of it also put on the process's key ring for the sealed kits. Never logged; a file that
// cannot be read is, by its path and problem.
std::optional<halvek::sampler::ContentKey> loadContentKey (const juce::String& setting, halvek::DiagLog& log)
{
    const auto path = halvek::sampler::contentKeyFilePath (setting.toStdString());
    if (path.empty())
        return std::nullopt;
    try
    {
        const auto keys = halvek::sampler::readContentKeyFile (path);
        // Keys reach the ring only after the whole file was read, so a read that throws adds none
        // and the function ends without a key. A file that holds no keys gives none either.
        for (const auto& key : keys)
            halvek::sampler::addContentKey (key);
        if (! keys.empty())
            return keys.front();
    }
    catch (const std::exception& e)
    {
        log.log ("content key: %s", e.what());
    }
    return std::nullopt;
}
} // namespace

KiruProcessor::KiruProcessor() : DrumProcessor (kiru::buildProduct(), 0)
{
    state_.keysOpen.set (true);
    if (state_.libraryFolder.get() != product_.kitsFolder.getFullPathName())
        state_.libraryFolder.set (product_.kitsFolder.getFullPathName());
    // Has to run before the next step, because it fills the kit locations that
    // kitDescriptionPath() reads.
    migrateKitFolders();
    // startupKit() falls back to lastKit, so it has to name something. An empty or vanished path
    // is replaced by the place of the groove kit, which kitDescriptionPath() gives even when that
    // kit is not installed.
    if (const auto last = state_.lastKit.get(); last.isEmpty() || !juce::File (last).exists())
        state_.lastKit.set (kitDescriptionPath (groove));

    // An old news cache of earlier releases.
    halvek::drums::dataFolder (product_).getChildFile ("promotions.json").deleteFile();
    // Without an address the client stays null, and newsClient() hands that null on to its
    // callers.
    if (const auto address = newsAddress())
    {
        const auto cache = kitHost_.cacheFolder();
        news = std::make_unique<halvek::drums::promo::Client> (halvek::drums::promo::Client::Options{
            "kiru-drums", *address,
            cache.empty() ? juce::File() : juce::File (cache).getChildFile ("news.dat"),
            juce::RelativeTime::hours (6)});
    }

    halvek::net::Request::setAuthorityFileSetting (state_.trustedAuthorityFile.get().toStdString());
    // Working out these arguments also puts the file's keys on the process's key ring, as a side
    // effect of loadContentKey().
    kitDownloads = kiru::KitDownloads::forManifest (contentManifestUrl(), kitsFolder(),
                                                    loadContentKey (state_.contentKeyFile.get(), log_),
                                                    kiru::contentVersion);
    // The locator captures this, while the downloads are shared and may outlive the processor, so
    // the destructor has to remove it under the same owner pointer.
    kitDownloads->setLocator (this, [this] (const juce::String& kit) { return juce::File (kitDescriptionPath (kit)); });

    // The kit surface: the skin's groove reinstall, the built-in grooves, the grooves' tag filter
    // and the top bar's look.
    surface.reinstallGrooves = [this] { reinstallGrooves(); };
    surface.tagFilter = true;
    surface.grooveReader = [] (const std::string& name) { return kiru::readBuiltInGroove (juce::String (name)); };
    surface.uiDefaults["ui.topBar"].assign (1, '2');

    startGrooveSetUp();
    halvek::e2e::DevCommands::set ("kit", this, [this] (const juce::StringArray&) {
        return halvek::e2e::DevCommands::Reply{true, kitStateText()};
    });
}

KiruProcessor::~KiruProcessor()
{
    news = nullptr;
    halvek::e2e::DevCommands::remove ("kit", this);
    // A removal still running no longer reaches finishRemoval() once this object is gone, so its
    // mark on the shared downloads is taken off here. Otherwise the kit would stay marked for
    // whoever else holds them.
    for (const auto& kit : removingKits)
        kitDownloads->clearRemoving (kit);
    kitDownloads->removeLocator (this);
}

std::optional<juce::URL> KiruProcessor::newsAddress()
{
    const auto variable = std::string (halvek::platform::promoUrlVariable);
    // The variable is looked up directly first because unset and empty differ: unset leads to the
    // maker's page, while an empty or blank value gives no address.
    if (std::getenv (variable.c_str()) != nullptr)
    {
        const auto value = halvek::platform::environmentValue (variable.c_str()).trim();
        if (value.isEmpty())
            return std::nullopt;
        return juce::URL (value);
    }
    return juce::URL ("https://news.halvek.example/data/news")
        .withParameter ("product", "kiru-drums")
        .withParameter ("version", kiru::productVersion)
        .withParameter ("country", "US");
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
    // The exchange tests and claims the flag in one step, so of two calls at the same moment only
    // one goes on.
    if (grooveInstallRunning.exchange (true))
        return false;
    // The job holds the pool: a pool released while the job waits would drop it.
    auto pool = halvek::backgroundPool();
    pool->addJob (
        [pool, target, completion = std::move (completion)]
        {
            kiru::reinstallGroovePack (target);
            // Cleared before the completion runs, so a completion can itself start the next
            // installation.
            grooveInstallRunning.exchange (false);
            if (completion)
                completion();
        });
    return true;
}

void KiruProcessor::reinstallGrooves()
{
    const auto target = kiru::defaultGroovesFolder().getChildFile ("Kiru Grooves");
    // The job captures the shared flag and not this, so it can finish after the processor is gone.
    // While another installation runs, the call starts nothing and does not raise the flag.
    reinstallGroovesInBackground (target, [done = grooveInstallDone] { done->exchange (true); });
}

// The first instance of a process sets the groove folders up in the background (restoring
// missing or emptied grooves and stamping the pack); later ones over the same folder find the
// pack complete.
void KiruProcessor::startGrooveSetUp()
{
    // The completeness test has to stay on the left: with a complete pack the evaluation stops
    // there and the flag is not claimed. The other way round, the early return would leave it
    // claimed with no job to clear it, and later installations would be refused.
    if (kiru::groovePackCompleteIn (kiru::defaultGroovesFolder().getChildFile ("Kiru Grooves")) ||
        grooveInstallRunning.exchange (true))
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
    // Unlike the news address, an empty override counts as none here. With content version 3 the
    // path built below ends in "/content-v3.json".
    if (overridden.isNotEmpty())
        return juce::URL (overridden);
    return juce::URL (juce::String (contentEndpoint) + "/kiru-drums/content-v" + juce::String (kiru::contentVersion) +
                      ".json");
}

halvek::drums::PresetAccess KiruProcessor::presetAccess() const
{
    halvek::drums::PresetAccess access;
    // The four letters of the product kits' common prefix are dropped: "TeskGrande" becomes "User
    // Presets Grande", while "Jazz" becomes "User Presets Jazz".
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
    // The wrapper test comes first so that a restore under an undefined wrapper does not use up
    // the one-time clean-up: stateRestoredOnce is set only when the second test is reached.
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
    // A single installed product kit wins over the remembered one. With none or both installed the
    // choice is empty and lastKit decides.
    if (const auto kit = startupKitChoice(); kit.isNotEmpty())
        return kitDescriptionPath (kit);
    return state_.lastKit.get();
}

bool KiruProcessor::kitDownloading()
{
    const auto* kit = kitHost_.current();
    // The download is found by the loaded file's name without its extension, so a path ending in
    // "TeskGroove.hkit" asks about "TeskGroove". With no kit loaded the answer is false.
    return kit != nullptr && kitDownloads->hasUnfinishedDownload (juce::File (kit->path).getFileNameWithoutExtension());
}

juce::String KiruProcessor::productKitLocation (const juce::String& name)
{
    return isProductKit (name) && isKitUsable (name) ? kitDescriptionPath (name) : juce::String();
}

juce::String KiruProcessor::kitFileFor (const juce::String& name, const juce::String& path)
{
    // The path passed in matters only for other kits. A product kit is located afresh, and the
    // text is empty while it is not usable, such as during its removal.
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
