// The constructor's wiring: per-instance settings from the app-wide defaults, the kit host's
// engine settings and cache folder, the audio-side mirrors, the drum maps, grooves, automation,
// notices, the session sections and every setting's change callback. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "core/platform/Folders.h"
#include "core/platform/SafeFileWrite.h"
#include "sampler/engine/SincTable.h"

#include <algorithm>

namespace halvek::drums
{
namespace
{
// The legacy preload index, once converted into frames.
constexpr int legacyPreloadFrames[] = {4096, 16384, 65536, 0};
} // namespace

void DrumProcessor::installCallbacks()
{
    // Bulk edits reach the audio callback through the edit hand-shake.
    state_.setObserver (&stateChanges_);

    // Older sessions and presets are rewritten before the state reads any value of theirs.
    state_.migrateSession = [] (int version, juce::ValueTree& session) { migrateSession (version, session); };
    state_.migratePreset = [] (int version, juce::ValueTree& preset) { migratePreset (version, preset); };

    // The app-wide configuration file, shared by every instance: read before anything below takes
    // an app-wide value, so that the per-instance settings start from the stored defaults. A write
    // that fails is told and logged; its values stay queued, and the next write of a shared setting
    // tries them again.
    state_.onError = [this] (const juce::String& error)
    {
        log_.log ("config: %s", error.toRawUTF8());
        Notice notice;
        notice.key = "config-save";
        notice.title = "Settings not saved";
        notice.message =
            error + ". The changed settings stay in effect and are saved again with the next change.";
        notices_.report (notice);
    };
    state_.setAppConfigFile (platform::appConfigFile (product_.maker, product_.name), true);

    // Per-instance settings start from the app-wide defaults.
    state_.noteMap.set (state_.defaultNoteMap.get());
    state_.outputs.set (state_.defaultOutputs.get());
    state_.mapName.set (state_.defaultMapName.get());
    state_.mapUser.set (state_.defaultMapUser.get());
    state_.hihatCC.set (state_.defaultHihatCC.get());
    state_.invertCC.set (state_.defaultInvertCC.get());
    if (state_.defaultPreload.get() != state_.defaultPreload.getDefault())
    {
        state_.defaultPreloadFrames.set (legacyPreloadFrames[std::clamp (state_.defaultPreload.get(), 0, 3)]);
        state_.defaultPreload.set (state_.defaultPreload.getDefault());
    }
    state_.voiceLimit.set (state_.defaultVoiceLimit.get());
    state_.playQuality.set (state_.defaultPlayQuality.get());
    state_.bounceQuality.set (state_.defaultBounceQuality.get());
    state_.midiChannel.set (state_.defaultMidiChannel.get());
    state_.naturalPitch.set (state_.defaultNaturalPitch.get());

    // Presets: the factory source, the variants scan, the "KIT" section and the default preset.
    installPresets();

    // The kit host: hooks, engine settings (no reload at construction) and the measure caches,
    // which live in a cache subfolder of their own so that cleaning it touches nothing else.
    kitHost_.onLoaded = [this] (const std::string& path, bool ok) { handleKitLoaded (path, ok); };
    kitHost_.onChange = [this] { refreshMapKit(); };
    // The surface's kit-change hook becomes the host's hook and runs this one after its own; nothing
    // sets the host's onChange after this line.
    surface.attachKitHost (&kitHost_);
    kitHost_.setSettings ({preloadFramesFor (state_.defaultPreloadFrames.get()),
                           voiceLimitFor (state_.voiceLimit.get()), product_.naturalPitch});
    state_.defaultPreloadFrames.onChange = [this] (int) { applyEngineSettings(); };
    state_.voiceLimit.onChange = [this] (int) { applyEngineSettings(); };
    storeQualities();
    state_.playQuality.onChange = [this] (int) { storeQualities(); };
    state_.bounceQuality.onChange = [this] (int) { storeQualities(); };

    const auto measures =
        platform::productCacheFolder (product_.maker, product_.name).getChildFile ("measures");
    if (measures.createDirectory())
        kitHost_.setCacheFolder (measures.getFullPathName().toStdString());

    // What writers that did not finish (a crash, a power cut) left beside the measure caches, the
    // shared settings and the user presets.
    platform::removeStaleTemporaryFiles (measures, false);
    platform::removeStaleTemporaryFiles (
        platform::appConfigFile (product_.maker, product_.name).getParentDirectory(), false);
    platform::removeStaleTemporaryFiles (presets_.userFolder(), true);

    // Notices: quiet while rendering offline, and every report in the log.
    notices_.suppressAlerts = [this] { return isNonRealtime(); };
    notices_.observer = [this] (const Notice& notice) {
        log_.log ("notice sev=%d [%s] %s", notice.severity, notice.key.toRawUTF8(), notice.title.toRawUTF8());
    };
    log_.log ("instance created v%s (%s)", product_.version.toRawUTF8(),
              getWrapperTypeDescription (wrapperType));

    // Audio-side mirrors: stored once now, then by their callbacks.
    hihatController.store (state_.hihatCC.get());
    hihatInvert.store (state_.invertCC.get());
    midiChannel.store (std::clamp (state_.midiChannel.get(), 0, 16));
    missStop.enabled.store (state_.stopOnMiss.get() ? 1 : 0);
    state_.hihatCC.onChange = [this] (int value) { hihatController.store (value); };
    state_.invertCC.onChange = [this] (bool value) { hihatInvert.store (value); };
    state_.midiChannel.onChange = [this] (int value) { midiChannel.store (std::clamp (value, 0, 16)); };
    state_.stopOnMiss.onChange = [this] (bool on)
    {
        missStop.enabled.store (on ? 1 : 0);
        if (!on)
        {
            missStop.stopped.store (0);
            missStop.kind.store (MissStop::none);
            missStop.atSeconds.store (-1.0);
            missStop.count.store (0);
        }
    };
    state_.defaultBothKits.onChange = [this] (bool on)
    {
        if (!on)
        {
            kitHost_.parking = false;
            kitHost_.unpark();
        }
    };

    // Automation: "master" is relayed to "output"; the 32 slots follow the "automation" setting.
    const int masterLink = hostRelays_.add ("master");
    automation_ = std::make_unique<AutomationController> (state_.automation, parameters.automation, surface,
                                                          automationTables, &hostRelays_, masterLink);
    automation_->onParameterInfoChanged = [this]
    { updateHostDisplay (ChangeDetails().withParameterInfoChanged (true)); };
    state_.automation.onChange = [this] (const juce::String&) { automation_->fieldChanged(); };

    // The mixer, inserts and tweaks, and the kit surface's view of them and of the kit host.
    installMixerCallbacks();
    surface.kitGeneration = [this] { return (int)kitHost_.generation.load(); };
    surface.userGroovesFolder = product_.userGroovesFolder;
    surface.productGroovesFolder = product_.groovesFolder;
    surface.productGroovesName = product_.builtInGroovesName.toStdString();
    surface.productGroovesPreferred = product_.groovesFolderServesKit;
    // Grooves dragged out are written to the user's own folder, which no other user can enter.
    surface.midiExportFolder = platform::userRuntimeFolder()
                                   .getChildFile (product_.maker)
                                   .getChildFile (juce::File::createLegalFileName (product_.name + " MIDI"));
    bindDrumMaps();
    bindNoteViews();
    surface.setCacheFolder (product_.favouritesFile);

    // Grooves follow their settings; the groove player's tempo mirrors "tempo".
    grooveLoader.settings.groove = [this] { return state_.groove.get().toStdString(); };
    grooveLoader.settings.grooveData = [this] { return state_.grooveData.get().toStdString(); };
    grooveLoader.settings.grooveMap = [this] { return state_.grooveMap.get().toStdString(); };
    grooveLoader.settings.setGrooveData = [this] (const std::string& text)
    { state_.grooveData.set (juce::String (text)); };
    grooveLoader.settings.setGrooveMap = [this] (const std::string& text)
    { state_.grooveMap.set (juce::String (text)); };
    grooveLoader.report = [this] (const Notice& notice) { notices_.report (notice); };
    grooves.tempoSetting.store (state_.tempo.get());
    grooves.tempoInUse.store (state_.tempo.get()); // until the render resolves a tempo of its own
    state_.groove.onChange = [this] (const juce::String&) { loadGroove(); };
    surface.onSourceMapsSaved = [this] { sourceMapsSaved(); };
    state_.tempo.onChange = [this] (float bpm) { grooves.tempoSetting.store (bpm); };
    surface.setGrooveLinks (state_.grooveLinks.get());
    state_.grooveLinks.onChange = [this] (const juce::String& text) { surface.setGrooveLinks (text); };

    // Session sections.
    state_.addSection (
        "KIT", [this] (juce::ValueTree& tree) { saveKitSection (tree); }, [] (const juce::ValueTree&) {});
    state_.addSection (
        "GROOVE", [] (juce::ValueTree&) {},
        [this] (const juce::ValueTree&)
        {
            if (parameters.groovePlay != nullptr)
                parameters.groovePlay->setValueNotifyingHost (0.0f);
        });

    // Folders.
    applyFolders();
    state_.libraryFolder.onChange = [this] (const juce::String&) { applyFolders(); };
    state_.kitFolders.onChange = [this] (const juce::String&) { applyFolders(); };
    state_.sampleFolders.onChange = [this] (const juce::String&) { applySampleFolders(); };
    state_.sampleLocations.onChange = [this] (const juce::String&) { applySampleFolders(); };

    // Kits and drum maps.
    state_.kitPath.onChange = [this] (const juce::String&) { reportKitMissing(); };
    state_.noteMap.onChange = [this] (const juce::String&) { checkMapSilent(); };

    // Curve gestures, the kit surface's remaining hooks, the keyboard and the MIDI device list.
    watchCurves();
    installSurfaceHooks();
    installKeyboardHooks();
}

void DrumProcessor::bindDrumMaps()
{
    auto& maps = surface.drumMaps;
    maps.kitHost = [this] { return mapKit; };
    maps.mapText = [this] { return state_.noteMap.get().toStdString(); };
    maps.mapName = [this] { return state_.mapName.get().toStdString(); };
    maps.isUserMap = [this] { return state_.mapUser.get(); };
    maps.hihatCC = [this] { return state_.hihatCC.get(); };
    maps.invertCC = [this] { return state_.invertCC.get(); };
    // The name and the user flag are in place before "noteMap" changes and its check runs.
    maps.storeMap = [this] (const std::string& text, const std::string& name, bool user)
    {
        state_.mapName.set (juce::String (name));
        state_.mapUser.set (user);
        state_.noteMap.set (juce::String (text));
        state_.defaultMapName.set (juce::String (name));
        state_.defaultMapUser.set (user);
        state_.defaultNoteMap.set (juce::String (text));
    };
    maps.setHihatCC = [this] (int number)
    {
        state_.hihatCC.set (number);
        state_.defaultHihatCC.set (number);
    };
    maps.setInvertCC = [this] (bool on)
    {
        state_.invertCC.set (on);
        state_.defaultInvertCC.set (on);
    };
    maps.notify = [this] (const std::string& title, const std::string& message)
    {
        Notice notice;
        notice.key = mapNoticeKey (juce::String (title), juce::String (message));
        notice.title = juce::String (title);
        notice.message = juce::String (message);
        notice.onceMode = 1;
        notices_.report (notice);
    };
    maps.post = [alive = std::weak_ptr<bool> (alive_)] (std::function<void()> job)
    {
        juce::MessageManager::callAsync (
            [alive, job = std::move (job)]
            {
                if (alive.lock() != nullptr)
                    job();
            });
    };
}

juce::String DrumProcessor::mapNoticeKey (const juce::String& title, const juce::String& message)
{
    // Computed without overflow in 64 unsigned bits; the key shows it as the signed number.
    std::uint64_t hash = 0;
    for (const auto& text : {title, message})
        for (auto p = text.getCharPointer(); !p.isEmpty();)
            hash = hash * 101u + (std::uint64_t)p.getAndAdvance();
    return "map-" + juce::String ((juce::int64)hash);
}

void DrumProcessor::saveKitSection (juce::ValueTree& tree)
{
    const auto name = state_.kitName.get();
    tree.setProperty ("name", name, nullptr);
    tree.setProperty ("version", kitVersion (name), nullptr);
}

void DrumProcessor::storeQualities()
{
    const std::lock_guard lock (qualityMutex);
    const auto live = qualityLevel (state_.playQuality.get());
    const auto offline = qualityLevel (state_.bounceQuality.get());
    // Once prepared, the quality the audio thread plays at changes only with its tables built (here,
    // away from it); one that cannot be had leaves the qualities as they were.
    if (isPrepared() && !buildQualityTables (nonRealtime.load() ? offline : live))
        return;
    liveQuality.store (live);
    offlineQuality.store (offline);
}

bool DrumProcessor::buildQualityTables (std::int32_t level) noexcept
{
    try
    {
        (void)sampler::sincTableSet (level);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void DrumProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    state_.writeSession (destination);
}

void DrumProcessor::setStateInformation (const void* data, int size)
{
    // Hosts may restore on a thread of their own.
    wakeTickFromAnyThread();
    if (data != nullptr && size > 0)
        state_.readSession (data, size);
    // The host's "master" is not saved: it takes the restored output level now, before the next
    // block pushes its old value over it (the standalone program starts its audio right after the
    // restore, before the first tick would settle the two).
    if (juce::MessageManager::existsAndIsCurrentThread())
        hostRelays_.sync();
    // A restore never leaves a groove playing, whether the blob was taken, refused or had no
    // groove section.
    if (parameters.groovePlay != nullptr)
        parameters.groovePlay->setValueNotifyingHost (0.0f);
}
} // namespace halvek::drums
