// Audio files that inserts take as assets (the impulse response of the convolution reverb): the
// file read and kept in the insert host's asset store under its content id, and the insert's
// asset entry set or cleared as one undo step. Message thread.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace halvek::drums
{
class AssetStore;
class InsertChainStore;
class KitSurface;
} // namespace halvek::drums

namespace halvek::drums::skin
{
// Sets (or, with an empty id, removes) the named asset of the insert at `slot` of the node's
// chain, stored under "Load impulse response" or "Clear impulse response". False, storing
// nothing, for a slot outside the chain or a kind that takes no asset of that name.
bool setInsertAsset (InsertChainStore& host, const std::string& node, int slot, const std::string& asset,
                     const std::string& id);

// Keeps the bytes under their content id (an id already kept keeps its first name) and answers the
// id; empty, storing nothing, when the bytes do not open as audio.
std::string storeAudioAsset (AssetStore& store, const juce::String& name, const juce::MemoryBlock& bytes);

// Reads the file and keeps its bytes in the store under the file's name; answers the asset id.
// Empty, with `problem` saying why, for a file that is missing, larger than a saved session can
// carry, unreadable, or not audio the inserts can decode.
std::string storeAudioFile (AssetStore& store, const juce::File& file, std::string& problem);

// storeAudioFile, then setInsertAsset with its id. False, with `problem` set, when the surface has
// no insert host with an asset store, the file is refused, or the slot takes no such asset.
bool loadInsertAsset (KitSurface& surface, const std::string& node, int slot, const std::string& asset,
                      const juce::File& file, std::string& problem);
} // namespace halvek::drums::skin
