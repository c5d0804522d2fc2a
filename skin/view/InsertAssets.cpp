// Storing an audio file as an insert asset and pointing the insert at it.
#include "skin/view/InsertAssets.h"

#include "fx/catalogue/InsertCatalogue.h"
#include "fx/reverb/AudioAssetLoading.h"
#include "grooves/surface/KitSurface.h"
#include "mixer/inserts/EmbeddedAssets.h"
#include "mixer/inserts/InsertHost.h"

#include <algorithm>

namespace halvek::drums::skin
{
// Checks an audio file, keeps its bytes in the asset store under an id made from their content,
// and writes that id into one insert's asset map. The work runs in that order: a refused file ends
// it before the chains are looked at, while a slot that refuses the asset is found only after the
// bytes are stored. Failures of the file or the slot come back as a short text in `problem`, which
// is cleared when the file is accepted.
bool setInsertAsset (InsertChainStore& host, const std::string& node, int slot, const std::string& asset,
                     const std::string& id)
{
    auto chains = host.chains();
    const auto chain = chains.find (node);
    if (chain == chains.end() || slot < 0 || (std::size_t)slot >= chain->second.size())
        return false;
    auto& insert = chain->second[(std::size_t)slot];
    // A slot whose type the catalogue does not know is refused like a kind that does not list this
    // asset name, so the map gains no entry its kind did not declare.
    const auto* kind = fx::findInsertKind (insert.type);
    if (kind == nullptr || std::none_of (kind->assets.begin(), kind->assets.end(),
                                         [&] (const auto& a) { return asset == a.id; }))
        return false;
    if (id.empty())
        insert.assets.erase (asset);
    else
        insert.assets[asset] = id;
    // All edits so far were made to a local copy of the chains, so the returns above leave the
    // host as it was; this call hands the whole set back.
    host.setStates (chains, id.empty() ? "Clear impulse response" : "Load impulse response");
    return true;
}

std::string storeAudioAsset (AssetStore& store, const juce::String& name, const juce::MemoryBlock& bytes)
{
    // The reader is opened just to prove that the bytes decode to something with a length, a rate
    // and a channel. What gets stored is the undecoded file content.
    const auto reader = fx::readerForAudioBytes (bytes);
    if (reader == nullptr || reader->sampleRate <= 0.0 || reader->lengthInSamples <= 0 || reader->numChannels < 1)
        return {};
    // Equal bytes keep their first entry; the store gives a colliding hash of other bytes an id of
    // its own rather than answering with the other file.
    return store.add (assetContentId (bytes.getData(), bytes.getSize()), name, bytes);
}

std::string storeAudioFile (AssetStore& store, const juce::File& file, std::string& problem)
{
    if (!file.existsAsFile())
    {
        problem = "no such file";
        return {};
    }
    // The asset travels inside the saved session, which carries no larger asset.
    if ((std::uint64_t)file.getSize() > maxEmbeddedAssetBytes)
    {
        problem = "larger than " + std::to_string (maxEmbeddedAssetBytes / (1024 * 1024)) + " MB";
        return {};
    }
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || bytes.getSize() == 0)
    {
        problem = "cannot be read";
        return {};
    }
    // Checked again on the bytes in memory, because the file may have grown between the size query
    // and the read.
    if (bytes.getSize() > maxEmbeddedAssetBytes)
    {
        problem = "larger than " + std::to_string (maxEmbeddedAssetBytes / (1024 * 1024)) + " MB";
        return {};
    }
    const auto id = storeAudioAsset (store, file.getFileName(), bytes);
    if (id.empty())
        problem = "not an audio file that can be played";
    else
        problem.clear();
    return id;
}

bool loadInsertAsset (KitSurface& surface, const std::string& node, int slot, const std::string& asset,
                      const juce::File& file, std::string& problem)
{
    // The cast gives null both for a missing host and for one of another class, so both end in the
    // same message.
    auto* host = dynamic_cast<InsertHost*> (surface.attached().insertHost);
    if (host == nullptr || host->assetStore == nullptr)
    {
        problem = "no effects to load it into";
        return false;
    }
    const auto id = storeAudioFile (*host->assetStore, file, problem);
    if (id.empty())
        return false;
    if (!setInsertAsset (*host, node, slot, asset, id))
    {
        problem = "the effect slot no longer takes it";
        return false;
    }
    return true;
}
} // namespace halvek::drums::skin
