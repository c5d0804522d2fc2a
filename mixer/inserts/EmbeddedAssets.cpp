// Embedded asset texts: content ids, the checked decoder, reading into the asset store and
// writing the ids in use.
#include "mixer/inserts/EmbeddedAssets.h"

#include "mixer/mix/JsonText.h"
#include "mixer/mix/MixText.h"
#include "mixer/mix/OtherMixes.h"

#include <cstdio>

namespace halvek::drums
{
namespace
{
// Moves audio assets between their text form and the asset store, with an id computed from the
// bytes as the check on the way in. Reading decodes each entry, recomputes its id and adds it only
// if both agree. Writing goes the other way in two steps: idsInUse gathers the ids named anywhere
// in the state, and store writes those the asset store holds. A character's position in this table
// is its 6-bit value, so the order is part of the saved format.
constexpr const char* table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

int valueOf (juce::juce_wchar c)
{
    // The count stops before the string's terminating zero, so a zero character gets -1 like other
    // foreign characters.
    for (int k = 0; k < 64; ++k)
        if ((juce::juce_wchar)table[k] == c)
            return k;
    return -1;
}

// The inserts arrive as parsed JSON and are written back to text so that the same reader serves
// all sources of ids.
void addIds (const juce::var& inserts, std::set<std::string>& ids)
{
    if (inserts.isVoid())
        return;
    for (const auto& id : assetIdsOf (readInserts (writeJsonText (inserts), {})))
        ids.insert (id);
}
} // namespace

std::string assetContentId (const void* data, std::size_t size)
{
    // The start value and the multiplier are part of the saved format: with either changed, stored
    // assets would no longer match their ids and would be skipped on reading.
    std::uint64_t hash = 0x14650fb0739d0383ull; // the asset ids' own start value, not the usual basis
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    for (std::size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    char text[40];
    std::snprintf (text, sizeof (text), "%016llx-%zu", (unsigned long long)hash, size);
    return text;
}

std::optional<juce::MemoryBlock> decodeAssetData (const juce::String& text, std::size_t limit)
{
    const int dot = text.indexOfChar ('.');
    // At most 12 digits are accepted, so neither the parsed count nor the size * 8 below can
    // overflow 64 bits.
    if (dot < 1 || dot > 12)
        return std::nullopt;
    const auto count = text.substring (0, dot);
    if (!count.containsOnly ("0123456789"))
        return std::nullopt;
    const auto size = (std::uint64_t)count.getLargeIntValue();
    if (size > limit)
        return std::nullopt;
    const auto characters = (std::uint64_t) (text.length() - dot - 1);
    // The character count is the bit count divided by 6, rounded up: 1 byte needs (8 + 5) / 6 = 2
    // characters, 3 bytes need 29 / 6 = 4. A count of 0 requires no characters and gives an empty
    // block.
    if (characters != (size * 8 + 5) / 6)
        return std::nullopt;
    juce::MemoryBlock bytes ((size_t)size, true);
    auto* out = static_cast<std::uint8_t*> (bytes.getData());
    auto p = text.getCharPointer() + (dot + 1);
    for (std::uint64_t i = 0; i < characters; ++i, ++p)
    {
        const int value = valueOf (*p);
        if (value < 0)
            return std::nullopt;
        // Bits are packed lowest first, so bit 2 of character 1 is bit 8, the lowest of byte 1.
        // The last character can reach past the end; for 1 byte, bits 8 to 11 are dropped by the
        // size test.
        for (int b = 0; b < 6; ++b)
        {
            const auto bit = i * 6 + (std::uint64_t)b;
            if (bit / 8 < size && ((value >> b) & 1) != 0)
                out[bit / 8] |= (std::uint8_t) (1u << (bit % 8));
        }
    }
    return bytes;
}

int readEmbeddedAssets (const juce::String& text, AssetStore& store)
{
    int added = 0;
    const auto parsed = parseJsonText (text);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return 0;
    for (const auto& property : object->getProperties())
    {
        const auto id = property.name.toString().toStdString();
        // Held ids are skipped before decoding, which spares the work when the same text is read
        // again.
        if (store.entry (id) != nullptr)
            continue;
        const auto bytes = decodeAssetData (property.value["data"].toString());
        if (!bytes || assetContentId (bytes->getData(), bytes->getSize()) != id)
            continue;
        if (store.add (id, property.value["name"].toString(), *bytes) == id)
            ++added;
    }
    return added;
}

std::set<std::string> EmbeddedAssets::idsInUse (const State& state,
                                                const std::vector<juce::Identifier>& insertsFields,
                                                const std::vector<juce::Identifier>& mixFields,
                                                const std::vector<juce::Identifier>& otherMixesFields)
{
    std::set<std::string> ids;
    // The lock is held for the whole walk, so the ids come from one consistent state of the trees.
    const juce::ScopedLock lock (state.getLock());
    std::vector<juce::ValueTree> trees{state.globalTree()};
    for (int slot = 0; slot < state.slotCount(); ++slot)
        trees.push_back (state.slotFieldTree (slot));
    for (const auto& tree : trees)
    {
        for (const auto& field : insertsFields)
            for (const auto& id : assetIdsOf (readInserts (tree.getProperty (field).toString(), {})))
                ids.insert (id);
        for (const auto& field : mixFields)
        {
            const auto mix = mixer::readMixText (tree.getProperty (field).toString());
            addIds (mix.mixed.inserts, ids);
            addIds (mix.natural.inserts, ids);
        }
        for (const auto& field : otherMixesFields)
            for (const auto& [kit, mix] : readOtherMixes (tree.getProperty (field).toString()).kits)
            {
                addIds (mix.mixed.inserts, ids);
                addIds (mix.natural.inserts, ids);
            }
    }
    return ids;
}

void EmbeddedAssets::store (const std::set<std::string>& idsInUse, const AssetStore& assets,
                            Field<juce::String>& setting)
{
    std::set<std::string> ids;
    for (const auto& id : idsInUse)
        if (assets.entry (id) != nullptr)
            ids.insert (id);
    // Only the ids are compared. As lastStored starts empty, nothing is written until the store
    // holds an id in use; when the last one goes, an empty object is written.
    if (ids == lastStored)
        return;
    lastStored = ids;
    auto* object = new juce::DynamicObject();
    juce::var text (object);
    for (const auto& id : ids)
    {
        // The entry exists, since ids was filtered by the same lookup above.
        const auto* entry = assets.entry (id);
        auto* asset = new juce::DynamicObject();
        asset->setProperty ("name", entry->name);
        asset->setProperty ("data", entry->data.toBase64Encoding());
        object->setProperty (juce::Identifier (juce::String::fromUTF8 (id.data(), (int)id.size())),
                             juce::var (asset));
    }
    // The former value is restored rather than false, so a nested call does not clear the flag for
    // the outer one.
    const bool was = storing;
    storing = true;
    setting.set (writeJsonText (text));
    storing = was;
}
} // namespace halvek::drums
