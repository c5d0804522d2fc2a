// The processor's wiring of the mixer host, the insert host and the tweaks: output counts and
// names, publication of every kit before it plays, the output numbers the render reads, natural
// pitch, tweaks, embedded assets and latency, piece jobs, and what a loaded kit brings of inserts
// and mix. Message thread.
#include "processor/drum/DrumProcessor.h"

#include "fx/catalogue/InsertCatalogue.h"
#include "mixer/inserts/EmbeddedAssets.h"

#include <algorithm>
#include <exception>

namespace halvek::drums
{
const fx::InsertKind* DrumProcessor::insertKind (std::string_view key)
{
    return fx::findInsertKind (key);
}

void DrumProcessor::installMixerCallbacks()
{
    // Output counts and the names of the output numbers.
    const int stereo = outputs.stereoOutputs.load();
    const int mono = outputs.monoOutputs.load();
    const bool audioUnit = wrapperType == wrapperType_AudioUnit;
    mixer_.stereoOutputs = stereo;
    mixer_.monoOutputs = mono;
    mixer_.outputNames = outputNames (product_.mainOutputName, stereo, mono, audioUnit);
    mixer_.masterOutputNames = outputChoices (product_.mainOutputName, stereo, audioUnit);
    mixer_.readOutputs();

    // Every kit gets the whole mixer before it plays; every publication hands the output numbers
    // to the render, so buses and returns routed by the mix reach their output pairs.
    // The device's output names label the mixer's output choices; a global-curve gesture sets every
    // piece's curve through the tweaks.
    onOutputNamesChanged = [this] (const juce::StringArray& names) { mixer_.outputNames = names; };
    onGlobalCurve = [this] (const sampler::KitDescription& kit, int amount) { tweaks_.setGlobalCurve (kit, amount); };

    kitHost_.beforePublish = [this] (const LoadedKit& kit)
    {
        kitChanging = true;
        mixer_.publish (kit);
    };
    mixer_.onPublished = [this]
    {
        outputs.stereoOutputs.store (mixer_.stereoOutputs);
        outputs.monoOutputs.store (mixer_.monoOutputs);
        for (std::size_t b = 0; b < outputs.busOutputNumbers.size(); ++b)
            outputs.busOutputNumbers[b].store (b < mixer_.busOutputs.size() ? mixer_.busOutputs[b].load()
                                                                            : 0);
        for (std::size_t r = 0; r < outputs.returnOutputNumbers.size(); ++r)
            outputs.returnOutputNumbers[r].store (
                r < mixer_.returnOutputs.size() ? mixer_.returnOutputs[r].load() : 0);
        outputs.mainBus.store (mixer_.masterOutput.load());
        quickRest.changed();
    };

    // Natural pitch: the product's support and defaults, the setting's mirror.
    mixer_.naturalSupported = product_.naturalPitch;
    if (product_.naturalDefaults != nullptr)
        mixer_.naturalDefaults = product_.naturalDefaults;
    mixer_.naturalPitch = state_.naturalPitch.get();
    state_.naturalPitch.onChange = [this] (bool on)
    {
        mixer_.naturalPitch = on;
        mixer_.republish();
    };
    // A piece whose sound a piece job is replacing keeps its pitch record until the job settles;
    // a piece that plays another sound loses its stored fundamental.
    mixer_.isPieceBusy = [this] (int piece) { return isPieceBusy (piece); };
    mixer_.pitchReset = product_.pitchReset;
    surface.onPieceSoundChanged = [this] (int piece) { pieceSoundChanged (piece); };

    // Tweaks follow their settings and the mix.
    tweaks_.onChanged = [this] { applyTweaks(); };
    mixer_.onMixChanged = [this] { applyTweaks(); };

    // The loader makes and prepares a module for every insert of a kit's default chains, so that
    // publishing the kit takes them instead of making them on the message thread. A kind that
    // refuses is left to the insert host, which reports it.
    kitHost_.insertLookup = [] (const std::string& type, double rate, int blockSize) -> std::unique_ptr<fx::Module>
    {
        const auto* kind = insertKind (type);
        if (kind == nullptr || kind->create == nullptr)
            return nullptr;
        try
        {
            auto module = kind->create();
            if (module != nullptr)
                module->prepare (rate, blockSize);
            return module;
        }
        catch (const std::exception&)
        {
            return nullptr;
        }
    };

    // Inserts: the catalogue's kinds, the asset store, refusals in the log; after every sync the
    // host hears the engine's latency and the embedded assets follow the inserts.
    inserts_.assetStore = &assets_;
    inserts_.log = [this] (const juce::String& line) { log_.log ("%s", line.toRawUTF8()); };
    inserts_.onChainsChanged = [this]
    {
        reportKitLatency();
        storeEmbeddedAssets();
    };
    mixer_.attach (inserts_, &tweaks_);

    // Embedded assets: read into the store (unless the processor writes them itself), then the
    // inserts take those that were waiting; a copied slot may name other assets.
    state_.embeddedAssets.onChange = [this] (const juce::String& text)
    {
        if (embeddedAssets_.storing)
            return;
        readEmbeddedAssets (text, assets_);
        inserts_.sync();
    };
    readEmbeddedAssets (state_.embeddedAssets.get(), assets_);
    state_.addSlotCopyListener ([this] (int, int) { storeEmbeddedAssets(); });

    // The state-id layer reaches the kit, the inserts, the tweaks and the mixer.
    StateIds::Stores stores;
    stores.kitHost = &kitSource;
    stores.insertHost = &inserts_;
    stores.tweaks = &tweaks_;
    stores.mixerHost = &mixer_;
    surface.attach (stores);
}

void DrumProcessor::applyTweaks()
{
    if (auto* kit = kitHost_.current(); kit != nullptr)
        tweaks_.applyTo (*kit);
}

void DrumProcessor::storeEmbeddedAssets()
{
    embeddedAssets_.store (EmbeddedAssets::idsInUse (state_, {state_.inserts.getId()}, {state_.mix.getId()},
                                                     {state_.otherMixes.getId()}),
                           assets_, state_.embeddedAssets);
}

bool DrumProcessor::isPieceBusy (int piece) const
{
    if (const auto* job = surface.runningJob(); job != nullptr && job->piece == piece)
        return true;
    const auto& queued = surface.queuedRequests();
    return std::any_of (queued.begin(), queued.end(), [piece] (const auto& r) { return r.piece == piece; });
}

void DrumProcessor::pieceSoundChanged (int piece)
{
    // Pieces settled by a kit change lost work of the replaced kit: the new kit was published whole.
    if (kitChanging)
        return;
    if (mixer_.pitchReset)
        mixer_.resetPiecePitchF0 (piece);
    if (!isPieceBusy (piece))
        mixer_.republishPiecePitch (piece);
    // A piece that gained or lost its sound changes which triggers the map's notes play.
    if (auto* kit = kitHost_.current(); kit != nullptr && kit->engine != nullptr)
    {
        fillNoteTable (*kit);
        updateNoteNames();
    }
}
} // namespace halvek::drums
