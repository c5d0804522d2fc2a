// The generic drum instrument's processor: built from a product description, it owns every
// service of one instance (parameters, state, kit host, kit surface, notices, log, automation)
// and wires them together; a 10 Hz tick on the message thread does the housekeeping. The audio
// side is the render entry with its output guard, the main render of a host block (kit
// hand-over, MIDI collection, chunks, output maps, level, meters, trouble watch), the engine
// settings step and the groove playback. Abstract: a product processor supplies the editor.
#pragma once

#include "core/files/FileFacts.h"
#include "core/log/DiagLog.h"
#include "core/notices/MessageCenter.h"
#include "core/probe/TickProbe.h"
#include "core/state/Field.h"
#include "core/state/StateChanges.h"
#include "fx/reverb/AssetStore.h"
#include "grooves/loading/GrooveLoader.h"
#include "grooves/player/GroovePlayback.h"
#include "grooves/surface/KeyColours.h"
#include "grooves/surface/KitSurface.h"
#include "grooves/surface/SoundingTrigger.h"
#include "host/kitlist/KitList.h"
#include "host/kits/KitHost.h"
#include "host/kits/KitPublication.h"
#include "host/kits/LoadedKit.h"
#include "mixer/host/MixerHost.h"
#include "mixer/inserts/EmbeddedAssets.h"
#include "mixer/inserts/InsertHost.h"
#include "mixer/tweaks/Tweaks.h"
#include "params/automation/AutomationApplier.h"
#include "params/automation/AutomationController.h"
#include "params/automation/AutomationTables.h"
#include "params/host/HostParameters.h"
#include "params/list/DrumParameters.h"
#include "params/list/ParameterStore.h"
#include "params/sets/ParamSet.h"
#include "presets/KitPresetChoice.h"
#include "presets/PresetManager.h"
#include "processor/base/ProcessorBase.h"
#include "processor/drum/GestureWatch.h"
#include "processor/drum/KeyLights.h"
#include "processor/drum/KitHostSource.h"
#include "processor/drum/MidiDeviceWatch.h"
#include "processor/drum/OutputGuard.h"
#include "processor/drum/QuickRest.h"
#include "processor/drum/ReloadQueue.h"
#include "processor/drum/RestWake.h"
#include "processor/drum/TickPace.h"
#include "processor/lights/KompleteKeyboard.h"
#include "processor/product/DrumProduct.h"
#include "processor/state/PluginState.h"
#include "sampler/engine/MidiEvent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvek::e2e
{
struct MenuEntry;
} // namespace halvek::e2e

namespace halvek::drums
{
class DrumProcessor : public ProcessorBase, private juce::Timer
{
public:
    static constexpr int maxEvents = 2048;
    static constexpr int uiMidiCapacity = 256;
    static constexpr int learnCapacity = 64;
    // Every bus and return the engine renders has an output number of its own.
    static constexpr int maxKitBuses = 127;
    static constexpr int maxKitReturns = 127;
    static constexpr int chunkFrames = 512;
    static constexpr double guardFadeMs = 10.0;

    // What the render found wrong since the host transport started; the tick turns a rising
    // `count` into the stop notice.
    struct MissStop
    {
        enum Kind : std::int32_t
        {
            none = 0,
            driveTooSlow = 1,
            kitStillLoading = 2,
            tooSlow = 3,
            effectGlitched = 4
        };

        std::atomic<std::uint8_t> enabled{0}; // the "stopOnMiss" setting
        std::atomic<std::uint8_t> stopped{0};
        std::atomic<std::uint8_t> busy{0}; // a kit or preset load is in progress
        std::atomic<std::int32_t> count{0};
        std::atomic<std::int32_t> kind{none};
        std::atomic<double> atSeconds{-1.0};
        std::uint8_t playing = 0;
        double nowSeconds = -1.0;
    };

    // The performance values the engine receives, taken from the parameters in acknowledged blocks.
    struct Performance
    {
        std::uint8_t alternate = 1, doubleKick = 0, classicFades = 1, humanize = 0, aftertouch = 1,
                     pedalCurveOn = 0;
        std::int32_t ruleMode = 1;
        std::int32_t pedalCurve = LoadedKit::noCurve;
        float doubleKickMs = 160.0f;
    };

    // Where the engine's outputs go, written on the message thread. Output numbers: 0 or below
    // not routed, 1..S a stereo bus, above S a mono bus.
    struct OutputAssignment
    {
        std::atomic<std::int32_t> stereoOutputs{1};
        std::atomic<std::int32_t> monoOutputs{0};
        std::array<std::atomic<std::int32_t>, maxKitBuses> busOutputNumbers{};
        std::array<std::atomic<std::int32_t>, maxKitReturns> returnOutputNumbers{};
        std::atomic<std::int32_t> mainBus{0};
    };

    // Sample locations found by loaders since the last tick: (source key, location).
    struct Learned
    {
        std::mutex mutex;
        std::vector<std::pair<std::string, std::string>> entries;
    };

    // A MIDI source beside the host's MIDI (the standalone application's own JACK MIDI port): the
    // render asks it for the three-byte events due in each block, with their offsets in the block,
    // and filters them by channel and hands them to a learn as it does the host's. Audio thread.
    class ExternalMidi
    {
    public:
        virtual ~ExternalMidi() = default;
        virtual int read (int numFrames, sampler::MidiEvent* events, int capacity) noexcept = 0;
    };

    // Message thread; taken under the callback lock, so the render is past the old source once
    // this returns. The source must stay alive until it is replaced.
    void setExternalMidi (ExternalMidi* source);

    // The product description by value; the integer is not used. Loads no kit: the first tick
    // requests the start-up kit. Message thread.
    DrumProcessor (DrumProduct product, int);
    ~DrumProcessor() override;

    // The product description as the processor is to be built under the running wrapper: the Audio
    // Unit wrapper replaces the output counts when the product declares its own for it.
    static DrumProduct adjustForWrapper (DrumProduct product);
    static DrumProduct adjustForWrapper (DrumProduct product, bool audioUnit);

    //==============================================================================================
    // Output buses and their names (S stereo buses, then M mono buses).
    static juce::String busName (const juce::String& mainName, int bus, bool audioUnit);
    static juce::StringArray outputNames (const juce::String& mainName, int stereo, int mono, bool audioUnit);
    static juce::StringArray outputChoices (const juce::String& mainName, int stereo, bool audioUnit);
    static BusSpec busSpecFor (const DrumProduct& product, bool audioUnit);
    bool canAddBus (bool isInput) const override;
    bool canRemoveBus (bool isInput) const override;
    bool canApplyBusCountChange (bool isInput, bool isAddingBuses, BusProperties& properties) override;

    //==============================================================================================
    // Any thread the host prepares from: what belongs to the message thread (the reload of a
    // kit built for another rate) is made there.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool acceptsMidi() const override { return true; }
    double getTailLengthSeconds() const override { return 10.0; }
    // The session: every slot's settings and parameters, and the "KIT" and "GROOVE" sections.
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;
    // The name of the piece a note plays; none for notes outside 0..127 or playing nothing. Any thread.
    std::optional<juce::String> getNameForMidiNoteNumber (int note, int channel);

    //==============================================================================================
    // Message thread: the 10 Hz housekeeping (also run by the kit waits), and the stop text.
    void tick();
    // Message thread, called by an editor when it opens: from now on the log's lines reach the
    // product's "diagnostics.log" and the tick probe watches the ticks.
    void editorOpened (const juce::String& what);
    // Message thread: something the tick follows started (a load, a reload, a job, a learn, a
    // preset, a parameter, the editor showing): the tick runs at its busy pace again from now on.
    void wakeTick();
    // Any thread, the audio thread among them: wakeTick on the message thread, elsewhere the
    // tick's wake (no lock, no allocation), which brings a resting tick at once.
    void wakeTickFromAnyThread();
    // Message thread: the editor's window shows or no longer does (hidden, minimised, closed).
    void editorShows (bool showing);
    // The tick's period now, in milliseconds (read by tests).
    int tickPeriodMs() const noexcept { return tickPace.period(); }
    // Whether the tick runs at its rest pace: everything it serves has rested for a while.
    bool tickResting() const noexcept { return tickPace.slow(); }
    // Told on the message thread each time the tick leaves its rest pace (a wake, or a tick that
    // found something busy), so that a hidden editor slowed with it takes its own pace again.
    void addTickWakeListener (TickWakeListener* listener) { tickWakeListeners.add (listener); }
    void removeTickWakeListener (TickWakeListener* listener) { tickWakeListeners.remove (listener); }
    static juce::String stopNoticeText (std::int32_t count, std::int32_t reason, double seconds);
    // The stop report while playback is stopped by a failure (empty otherwise), and its clearing,
    // which lets playback resume. Message thread.
    juce::String stopReportText() const;
    void clearStopReport();

    // Kept for the editors of this instance: the skins loaded last (at most two, most recent last;
    // the editor's skin cache entries, held so they stay loaded while no editor exists), and the
    // last "skinVars" text an editor of this process wrote (tells it from restored state).
    std::vector<std::shared_ptr<const void>> recentSkins;
    juce::String lastSkinVarsWritten;
    // The host index of the automation slot that carries the parameter; -1 when none does.
    int automationIndexOf (const juce::String& parameterId) const;

    // Kits (message thread). A path or a kit name; see the kit-path handler.
    void loadKit (const juce::String& pathOrName);
    void loadKitFromMenu (const juce::String& pathOrName);
    // The "kitPath" change callback: loads the kit it names, finds it elsewhere, or reports it.
    void reportKitMissing();
    void watchKitFile();
    // Before the product removes or replaces a kit file: the kit playing from it is let go now.
    void releaseKit (const juce::File& file);
    bool waitForKit (double seconds) override;
    void waitForKitOffline();
    // Message thread: a kit loaded or loading at another rate is asked for again at this one.
    void reloadForRate (double sampleRate);
    // How long an offline prepare off the message thread waits for that thread to take the reload.
    static constexpr int reloadHandOverMs = 2000;
    juce::String fixHint (const juce::String& kitName) const;
    void syncKitFields();
    bool kitBusy() const noexcept;

    // Kit-load results (message thread): the kit host's load observer turns a finished or failed
    // load into settings, undo history, preset, inserts, variants, user samples, mix, tweaks and
    // map, notices and log lines. A requested kit is one "Load kit" step (none for the start-up
    // kit), a kit from the kit menu one "Edit kit" step without a preset.
    void handleKitLoaded (const std::string& path, bool ok);
    void recordKitLoadStep (const std::string& path);
    // Legacy per-return size tweaks become the size of the return's first "reverb" insert.
    void migrateReturnSizes();
    // The log lists at most this many missing sample files, a line each, then the count of the rest.
    static constexpr int missingSamplesLogLines = 50;

    // Folders: kit folders and the kit-name map, sample search roots and remembered locations,
    // and the clean-up of measure caches of kits that are no longer listed.
    void applyFolders();
    void refreshKitList();
    void applySampleFolders();
    void cleanCacheFolder (const std::vector<std::string>& keep);
    juce::Array<juce::File> kitFolders() const;

    // Engine settings: the preload and voice settings in kit-host form; a change reloads the kit
    // through the process-wide reload queue.
    static std::int32_t preloadFramesFor (int setting) noexcept;
    static std::int32_t voiceLimitFor (int setting) noexcept;
    void applyEngineSettings();
    static void queueReload (ReloadQueue& queue, DrumProcessor& processor, std::string path);
    static void startQueuedReload (ReloadQueue& queue);
    static void leaveReloadQueue (ReloadQueue& queue, DrumProcessor& processor);
    // Removes every entry of the processor, the others keeping their order; answers how many went.
    static std::size_t removeFromReloadQueue (ReloadQueue& queue, const DrumProcessor& processor);

    // Drum map (message thread): fills the engine's note table from the map in effect, warns once
    // when the map plays nothing, and refreshes the note names.
    void checkMapSilent();
    // The map in effect as (trigger, notes) entries, each trigger replaced by the one that sounds
    // for it through the kit's fallbacks, -1 when none can.
    std::vector<std::pair<std::int32_t, std::vector<std::int32_t>>> playedNotes();
    void updateNoteNames();
    static juce::String mapNoticeKey (const juce::String& title, const juce::String& message);

    // Key lights and note menus (message thread). The playing kit's description tables: piece or
    // trigger id to key colour index ("keyColours"), piece id to the pieces that sound in its
    // place ("fallbacks"), trigger id to the trigger that does ("fallbackTriggers"); replaced
    // whenever the kit changes.
    KeyColourTable kitKeyColours;
    FallbackPieces kitFallbacks;
    FallbackTriggers kitFallbackTriggers;
    void applyKitKeyTables (const juce::var& kitFields);
    // Per note of the map in effect: the colour index (0 "off" to 16) and the row kind.
    std::array<std::uint8_t, 128> keyColours() const;
    std::array<std::int32_t, 128> noteKinds() const;
    // The trigger that sounds for a trigger whose piece has no variant loaded (itself otherwise).
    int soundingTrigger (int trigger);
    // Installs the three on the kit surface for the keys strip and the note menus.
    void bindNoteViews();

    //==============================================================================================
    // Presets and kits (message thread). A pick: a preset of another listed kit loads that kit
    // first (answers 0) and is applied once it has loaded; any other is loaded at once (answers
    // the load status).
    int loadPreset (const PresetId& id);
    // How the product's preset menu shows presets (short names, the kit's default marked, the
    // user folders' labels); the generic answer shows plain names.
    virtual PresetAccess presetAccess() const { return {}; }
    // Remembers the outgoing kit's mix, preset and tweaks in "otherMixes" under "kitName".
    void storeKitMix();
    // The kit host's start hook: the variants the loader prepares for the kit file.
    KitHost::Start kitStartRequest (const std::string& kitPath);
    // After a kit has loaded: the picked preset, else the kit's remembered one with its mix and
    // tweaks, else its start preset.
    void finishKitLoad (const juce::String& kitName, const juce::String& reference);
    void applyKitPreset (const juce::String& reference);
    PresetId kitPresetId (const juce::String& kitName, const juce::String& reference) const;
    void loadStartPreset();
    PresetId startPresetId (const juce::String& kitName) const;
    std::optional<std::string> presetVariants (const PresetId& id) const;
    // The processor-level keys of the kit description: start preset, return offsets, fallbacks,
    // key colours.
    void applyKitDescription (const std::string& kitPath);
    // The label of the loading kit, else of the kit "kitPath" names.
    std::string kitLabel();
    // The preset description of a product.
    static PresetSpec presetSpecFor (const DrumProduct& product);

    //==============================================================================================
    // Audio thread: the parts of one host block's render.
    void renderMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool holding) noexcept;
    // The host channels of the master and of the first `buses` kit buses and `returns` returns
    // (the playing kit's: the render reads no others).
    void computeOutputMaps (int buses, int returns) noexcept;
    void applyOutputLevel (juce::AudioBuffer<float>& buffer) noexcept;
    bool readBlockSettings (sampler::Engine* engine) noexcept;
    void pushEngineSettings (LoadedKit& kit, bool acknowledged) noexcept;
    int renderGroove (int numFrames, sampler::MidiEvent* events, int count) noexcept;
    double effectiveTempo() noexcept;
    // The quick block at rest: whether this block may be one (nothing came or changed since a
    // full block that left everything at rest); after a block, whether it left everything at
    // rest (a full block's findings are then kept for the next block to compare); and the
    // settings both compare.
    bool restsQuickly (const LoadedKit& kit, const juce::MidiBuffer& midi, int numFrames,
                       bool holding) noexcept;
    bool noteQuickRest (const LoadedKit& kit, const juce::AudioBuffer<float>& buffer, bool quiet) noexcept;
    QuickRest::Settings quickRestSettings() const noexcept;

    // Mixer, inserts and tweaks (message thread): the tweaks into the playing kit, the embedded
    // assets the stored inserts name into "embeddedAssets", whether a piece has a piece job
    // queued or running on the surface (the mixer host asks while it publishes), and the surface's
    // report that a piece plays another sound (or none).
    void applyTweaks();
    void storeEmbeddedAssets();
    bool isPieceBusy (int piece) const;
    void pieceSoundChanged (int piece);
    static const fx::InsertKind* insertKind (std::string_view key);

    // Message thread: the on-screen keys. Dropped when the queue is full or a value lies outside 0..127.
    void injectNoteOn (int note, int velocity) noexcept;
    void injectNoteOff (int note, int velocity = 0) noexcept;
    void injectController (int number, int value) noexcept;
    // Message thread (the tick): MIDI learn taps, status in the low byte and data1 in the high.
    bool readLearnedMidi (std::uint16_t& tap) noexcept;

    // Older sessions and presets, rewritten in place before the state reads them (the state's
    // upgrade hooks; any thread that reads a session, under the state's mutex). Below schema 6 every
    // slot's parameters gain "bypass" from GLOBAL's "bypassed"; at schema 4 or below the flat
    // legacy parameters move into "tweaks" and "mixLegacy". No undo manager is involved.
    static void migrateSession (int storedVersion, juce::ValueTree& session);
    static void migratePreset (int presetVersion, juce::ValueTree& presetState);
    // The new tweaks text from the old one and the legacy tweak parameters, which are removed.
    static juce::String migrateLegacyTweaks (juce::ValueTree params, const juce::String& tweaksText);
    // The legacy mixer parameters as one JSON object text (empty when none); they are removed.
    static juce::String extractLegacyMix (juce::ValueTree params);

    // "playQuality"/"bounceQuality" 1, 2, 3 give the resampling levels 0, 1, 3.
    static std::int32_t qualityLevel (int setting) noexcept;

    //==============================================================================================
    // Parameters: the host set (master, bypass, automation) on this processor, the internal set on
    // the parameter store.
    ParameterStore parameterStore;
    ParamSet hostSet{*this};
    ParamSet internalSet{parameterStore};
    DrumParameters parameters;

    // The resolved automation tables: the automation controller publishes into them on the message
    // thread, the render applies the published one to the kit of its generation.
    AutomationTables automationTables;

    // The render's side of the playing kit, which the kit host publishes into.
    KitPublication kits;
    // While set the kit was let go on purpose (file gone, released): a note finding no kit is no
    // reason to stop.
    std::atomic<bool> kitAwayAudio{false};
    std::atomic<double> currentSampleRate{0.0};

    // Per-kit factory variants taken from the start-up scan, and that scan's result.
    FactoryVariantMap kitVariants_;
    std::shared_future<FactoryVariantMap> factoryVariants_;
    // Test seam: when set, called on the scan's thread before the scan reads a preset.
    static inline std::atomic<void (*)()> beforeFactoryScan{nullptr};

    // The process's file-facts cache, held for the processor's life: its ticks answer from it and
    // its thread keeps the answers fresh (unheld, it would be made and its thread started and
    // stopped for every question).
    const std::shared_ptr<FileFacts> fileFacts_ = FileFacts::instance();
    // Rests with the tick: the file facts refresh slowly while every instance rests.
    FileFacts::Pacer factsPace{fileFacts_};

    // The product description, the learned sample locations and the kit host (whose reaper
    // thread starts here).
    const DrumProduct product_;
    const std::shared_ptr<Learned> learned_ = std::make_shared<Learned>();
    // Asynchronous callbacks hold weak copies and do nothing once it is gone.
    const std::shared_ptr<bool> alive_ = std::make_shared<bool> (true);
    KitHost kitHost_{kits};

    // Settings written on the message thread and read once per block.
    OutputAssignment outputs;
    std::atomic<std::int32_t> midiChannel{0}; // 0 = every channel
    std::atomic<std::int32_t> hihatController{4};
    std::atomic<bool> hihatInvert{false};
    std::atomic<std::int32_t> liveQuality{1}; // levels, see qualityLevel
    std::atomic<std::int32_t> offlineQuality{3};
    // Orders quality and mode changes with the building of the interpolation tables they need: once
    // prepared, the quality of the current mode (live, or offline) has its tables built before
    // the audio thread can play at it.
    std::mutex qualityMutex;
    std::atomic<std::int32_t> meterDisplays{0};

    // Read by the user interface.
    std::array<std::atomic<std::int32_t>, 128> keyNoteOns{};
    std::atomic<std::int32_t> noteOnCount{0};
    std::atomic<std::int32_t> lastHihatValue{0};
    std::array<std::atomic<float>, 4> meterPeaks{}; // left twice, right twice
    std::atomic<std::int32_t> meterUpdates{0};
    std::atomic<float> renderLoad{0.0f};
    std::atomic<std::int32_t> voiceCount{0};
    // Armed by a resting editor; the first block with activity after it wakes the editor.
    RestWake restWake;
    // The quick block at rest: what it compares, and how many were taken.
    QuickRest quickRest;
    // Armed while the tick runs at its rest pace and through the tick that may slow it; the first
    // block with activity or a stop after it, a parameter changed or a session restored off the
    // message thread, or a line logged off it wakes the tick.
    RestWake tickWake;
    MissStop missStop;

    GroovePlayback grooves;

    // Message thread: the model the skin binds to (drum maps, groove library), and the groove
    // loader that publishes into `grooves`. The owner binds the loader's settings to the session.
    KitSurface surface;
    KitList kitList_; // the kit folders' kits, rescanned when their listing changes
    GrooveLoader grooveLoader{surface, grooves};

    // Every setting of the instance, its bulk-edit observer, notices, log and the automation.
    PluginState state_;
    StateChanges stateChanges_{state_, *this};
    // The inserts' audio files, and what the "embeddedAssets" setting was last written with.
    AssetStore assets_;
    EmbeddedAssets embeddedAssets_;
    // The insert chains (over the insert catalogue), the mix and the tweaks, each over its settings
    // and the kit host; wired together and to the processor by the constructor.
    InsertHost inserts_{state_.inserts, kitHost_, &insertKind};
    mixer::MixerHost mixer_{{state_, state_.mix, state_.solo, state_.outputs, state_.mixLegacy,
                             state_.inserts, state_.otherMixes},
                            kitHost_};
    Tweaks tweaks_{state_.tweaks, state_.curves};
    // The latency last reported to the host, for the render (the host's copy is a plain int that
    // the message thread writes).
    std::atomic<int> renderLatency{0};
    // Factory and user presets and each slot's preset record.
    PresetManager presets_{state_, presetSpecFor (product_)};
    MessageCenter notices_;
    DiagLog log_;
    // Watches the ticks once an editor has opened; destroyed before the log it writes to.
    TickProbe tickProbe_{log_};
    std::atomic<ExternalMidi*> externalMidi_{nullptr};
    HostParameters hostRelays_{*this, hostSet, internalSet};
    std::unique_ptr<AutomationController> automation_;

    // Kit handling (message thread unless atomic).
    std::string requestedPath;
    juce::String pendingPreset;
    juce::String presetForLoad; // the picked preset the next kit load takes as pendingPreset
    // The requested load is no edit of the preset shown: it stays unmodified after the load when
    // it was unmodified at the request (the default preset, or the same kit loaded again).
    bool keepPresetMark = false;
    bool fromMenu = false, mapFollowsKit = false, kitAway = false, kitAwayReload = false;
    double kitAwayAtMs = 0.0, lastWatchMs = 0.0;
    // Tick state.
    std::atomic<double> tickStartMs{0.0}; // read by the offline wait off the message thread
    std::int32_t stopSeen = 0;
    double lastSampleCheckMs = 0.0;
    TickPace tickPace;
    juce::ListenerList<TickWakeListener> tickWakeListeners;
    bool editorShowing = false;
    std::int32_t notesSeenByTick = 0;
    bool startupDone = false, startupLoad = false;
    std::atomic<bool> loadGrace{false};
    double loadGraceUntilMs = 0.0;
    bool mapSilentShown = false;
    const void* adoptedKit = nullptr;  // the kit whose "kit loaded" line is written
    const void* readyLogged = nullptr; // the kit whose "kit ready" line is written
    // The loaded kit's start preset (its other description tables are the key tables above).
    juce::String startPreset;
    // The kit label and the path it was made for.
    std::string labelPath, labelText;

    // Message thread: loads the groove the "groove" setting names (after a change of the setting,
    // the drum map or the kit) and frees grooves the render has moved past.
    void loadGroove() { grooveLoader.load(); }
    // The kit surface rewrote its source-map table: when the current groove's source map is no
    // longer the one it was loaded through, "grooveMap" takes the new one and the groove reloads.
    void sourceMapsSaved();
    void freeRetiredGrooves() { grooveLoader.freeRetired(); }

    // The output guard; the base's host flags point at its flags word.
    OutputGuard guard;
    // Held off the audio thread while the guard's lines are rebuilt or their pages made present.
    std::mutex guardLinesMutex;

    //==============================================================================================
    // Velocity curves moved by gestures (tick), and the kit surface's reset of them.
    void applyCurveParameters();
    void resetCurves();
    // Applies a global curve amount (-50..50) to every piece of the playing kit: the tweaks'
    // "Velocity curves" edit, installed by whoever owns the tweaks. Message thread.
    std::function<void (const sampler::KitDescription& kit, int amount)> onGlobalCurve;
    GestureWatch globalCurveWatch, pedalCurveWatch;
    float lastGlobalCurve = 0.0f, lastPedalCurve = 0.0f;

    // The kit surface's groove, tempo, groove-folder, user-sample and variant hooks.
    void chooseGroove (const std::string& id);
    void setGrooveTempo (float bpm);
    void linkGrooveFolder (const juce::File& folder, bool link);
    // The "variants" and "userSamples" callbacks, the surface's hooks after it applied a variant
    // choice or needs the user samples stored, and the notice of a piece that failed to load.
    void applyVariantsSetting();
    void applyUserSamplesSetting (const juce::String& text);
    void variantsChanged();
    void storeUserSamples (const std::string& text);
    void reportVariantFailure (const std::string& piece, const std::string& error);
    // Whether the piece has a sound: a variant, a user sample, or the layers of a piece whose
    // kit names no variants.
    bool canSound (int piece);
    std::string loadingKitPath() const;
    bool variantsWriting = false;

    // Key lights of a hardware keyboard: the colours follow the map while "keyLights" is on, and
    // again 500 ms after the MIDI device list changed. Tests install a keyboard of their own.
    void setKeyboard (std::unique_ptr<KeyLights> keyboard);
    KeyLights& keyboard() noexcept { return *keyboard_; }
    void sendKeyColours();
    MidiDeviceWatch midiDevices_;

    // The standalone application's audio device output channel names (none elsewhere, or while
    // its device manager is not ready): installed by the standalone layer, read by the tick.
    std::function<std::optional<juce::StringArray>()> standaloneOutputNames;
    void refreshOutputNames();
    static juce::StringArray deviceOutputLabels (const juce::StringArray& names, const juce::String& mainName,
                                                 int stereo, int mono);
    juce::StringArray outputChannelNames_;
    bool outputChannelNamesKnown = false;
    // The mixer's output-name list: the bus names, or the device's labels in the standalone
    // application. Called when it changes.
    juce::StringArray mixerOutputNames;
    std::function<void (const juce::StringArray&)> onOutputNamesChanged;
    // Whether an output bus can be chosen for the mix (bus 0 always).
    bool outputAvailable (int bus) const;
    // The processor output buses the mix sends sound to now: the master's pair and the outputs of
    // the buses and returns (bit b = output bus b). Message thread.
    juce::BigInteger outputBusesInUse() const;
    // The processor output bus of a mix output number (1..S a stereo bus, above S a mono one); -1
    // for any other number.
    static int outputBusOf (int number, int stereo, int mono) noexcept
    {
        if (number <= 0 || number > stereo + mono)
            return -1;
        return number <= stereo ? number - 1 : stereo + (number - stereo - 1);
    }
    // The host parameter index of an automation slot's parameter; -1 outside 0..31.
    int slotHostIndex (int slot) const;
    // Begins or ends the host gesture of every slot bound to the id, once per change of state.
    void automationGesture (const std::string& id, bool begin);

    // The user picked a file for the samples the kit is missing: true when it holds them and the
    // kit is loading again.
    bool locateSamples (const juce::String& path);

    // The settings menu's "About...": true when the product showed its About box over the editor.
    virtual bool showAbout (juce::Component* editor) { return false; }
    // The settings menu's last items, after "About...": the product's own, each also recorded for
    // UI automation. The generic instrument adds none.
    virtual void addMenuItems (juce::PopupMenu& menu, std::vector<e2e::MenuEntry>& entries) {}

protected:
    // Product hooks with the generic answers.
    virtual std::optional<juce::String> startupKit() { return state_.lastKit.get(); }
    virtual bool kitDownloading() { return false; }
    virtual void productTick() {}
    // Whether the product's part of the tick has nothing to follow (downloads, parked kits).
    virtual bool productRests() { return true; }
    virtual juce::String productKitLocation (const juce::String&) { return {}; }
    virtual bool reportsMissingKits() { return false; }
    virtual juce::String kitFileFor (const juce::String& name, const juce::String& path);
    // Whether the kit of that name may load from its stored path (a product may hold back kits it
    // knows to be unusable).
    virtual bool mayLoadKit (const juce::String&) { return true; }
    virtual void mapChanged() {}
    // The installed version of the named kit; -1 when the product does not know it.
    virtual int kitVersion (const juce::String&) { return -1; }

    // Source of the render's time in seconds for its load measure; tests install their own.
    using RenderClock = double (*)();
    void setRenderClock (RenderClock clock) noexcept { renderClock = clock; }

    // Audio thread hooks: events of another source appended after the groove's (answers the new
    // count; the default adds none), and the automation slots' engine values.
    virtual int addExtraEvents (int numFrames, sampler::MidiEvent* events, int count) noexcept;
    virtual void applyAutomationToEngine (LoadedKit& kit) noexcept;

private:
    void timerCallback() override;
    // After a tick: the pace the next ticks take, and the wake armed while it is slow.
    void paceTick();
    // Whether everything the tick serves is at rest (see DrumProcessorPace.cpp).
    bool tickRests();
    void watchTickWake (bool watch);

    // Parameter changes, of the host's set and of the internal one, end the quick blocks at rest
    // and wake the tick: on the message thread at once, elsewhere through the tick's wake (any
    // thread, the audio thread among them). Other changes the processor announces end the quick
    // blocks only.
    struct ParameterWatch : juce::AudioProcessorListener
    {
        explicit ParameterWatch (DrumProcessor& p) : processor (p) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
        DrumProcessor& processor;
    };
    ParameterWatch parameterWatch{*this};
    bool tickWakeWatched = false;

    void installCallbacks();
    // The "KIT" section of sessions and presets: the kit's name and version.
    void saveKitSection (juce::ValueTree& tree);
    // Inside a "Load kit" step, before another kit's settings: the outgoing kit's mix, preset and
    // tweaks are remembered, the kit's settings reset and solo cleared.
    void leaveKit();
    void installPresets();
    void installSurfaceHooks();
    void installSurfaceBindings();
    void installKeyboardHooks();
    void watchCurves();
    // The engine's note table from the played notes; true when any note plays something.
    bool fillNoteTable (LoadedKit& kit);
    void bindDrumMaps();
    void installMixerCallbacks();
    // The kit-load results' parts: the kit the settings name, what every loaded kit re-applies,
    // the common tail, and a failed load.
    void adoptNamedKit();
    void reapplyKitSettings();
    void finishKitResults (const std::string& path);
    void reportLoadFailure();
    // The playing engine's latency to the host and the render.
    void reportKitLatency();
    // Set from a kit's before-publish hook until its load is handled: pieces settled meanwhile
    // lost work of the replaced kit.
    bool kitChanging = false;
    void markKitAway();
    void startupStep();
    void mergeLearnedLocations();
    void drainLearnQueue();
    void keepGrooveHonest();
    // With "Groove Original BPM" on and no host tempo, the groove's own tempo becomes the "tempo"
    // setting, which the render plays the groove at.
    void followGrooveTempo();
    void updateLoadGrace (double now);
    void logKitReady();
    void storeQualities();
    // Builds the interpolation tables of quality level `level`; false when they cannot be had.
    // Never on the audio thread.
    static bool buildQualityTables (std::int32_t level) noexcept;
    void refreshMapKit();
    juce::String findKitByName (const juce::String& name);
    bool hostHasUsableOutput (int bus) const;
    double loadRate() const;

    // The drum maps' view of the playing kit, rebuilt whenever the kit changes.
    std::shared_ptr<const MapKit> mapKit;
    KitHostSource kitSource{kitHost_};
    std::unique_ptr<KeyLights> keyboard_ = std::make_unique<KompleteKeyboard>();
    juce::SpinLock noteNamesLock;
    std::array<juce::String, 128> noteNames;

    int collectEvents (juce::MidiBuffer& midi, int numFrames) noexcept;
    // Audio thread: whether a played event is on the chosen channel (`channel`, 0 = any); a
    // note-on or controller it passes is also handed to an armed learn.
    bool admitEvent (const sampler::MidiEvent& e, int channel) noexcept;
    void addChunkToHost (juce::AudioBuffer<float>& buffer, const LoadedKit& kit, int pos, int len) noexcept;
    void reportMiss (MissStop::Kind kind) noexcept;
    void applyStopFade (juce::AudioBuffer<float>& buffer) noexcept;
    void writeAutomatedValue (sampler::MixState& mix, const ResolvedTarget& target, float value) noexcept;
    void measureRenderLoad (double startSeconds, int numFrames) noexcept;
    static double highResolutionSeconds() noexcept;
    void readTransport() noexcept;
    GrooveControls grooveControls() const noexcept;
    void pushUiEvent (std::uint8_t status, int data1, int data2) noexcept;
    bool bypassOn() const noexcept;

    // The render's own state.
    std::array<sampler::MidiEvent, maxEvents> midiEvents{};
    int eventCount = 0;
    juce::AbstractFifo uiMidiFifo{uiMidiCapacity};
    std::array<sampler::MidiEvent, uiMidiCapacity> uiMidi{};
    juce::AbstractFifo learnFifo{learnCapacity};
    std::array<std::uint16_t, learnCapacity> learnMidi{};

    std::array<std::int32_t, maxKitBuses> busChannel{};
    std::array<std::int32_t, maxKitBuses> busMonoSide{};
    std::array<std::int32_t, maxKitReturns> returnChannel{};
    std::int32_t mainChannel = 0;
    // The host channels the render added to in this block, one bit each; the others keep the
    // zeros of its clear. A channel past the bits sets `wroteAboveMarks`.
    std::array<std::uint64_t, 4> renderedChannels{};
    bool wroteAboveMarks = false;

    Performance performance;
    AutomationApplier automationApplier;
    bool automationParametersMade = false;
    // The mixer state keeps a return's level at minus infinity while it is muted, so the render
    // remembers the automated level and mute of the first returns (NaN: no level known yet).
    // Reset whenever another engine is rendered.
    const sampler::Engine* automatedEngine = nullptr;
    std::array<float, maxKitReturns> automatedReturnDb{};
    std::array<bool, maxKitReturns> automatedReturnMuted{};
    fx::Smoothed outputGain;
    // The output level the gain was last worked out from, and that gain (audio thread): the power
    // is worked out again only for a new level. No level equals NaN.
    float outputGainDb = std::numeric_limits<float>::quiet_NaN(), outputGainLinear = 0.0f;
    float stopGain = 1.0f;
    bool wasHolding = false;
    const sampler::Engine* lastEngine = nullptr;
    std::int32_t lastShortfalls = 0;
    std::int32_t lastMissedTakes = 0;
    HostTransport transport;
    double sampleRate = 48000.0;
    RenderClock renderClock = &highResolutionSeconds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumProcessor)
};
} // namespace halvek::drums
