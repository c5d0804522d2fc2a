// Embedded assets: content ids, the checked decoder, refusals of wrong or oversized entries, and
// the ids in use found in every slot's inserts, mixes and per-kit mixes.
#include "mixer/inserts/EmbeddedAssets.h"
#include "processor/state/PluginState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace halvek::drums
{
namespace
{
// Takes the bytes without the terminating zero, so the size is the length of the text.
juce::MemoryBlock bytesOf (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

// The id is not derived from the bytes, which lets a test pair an id with data that does not
// belong to it. Neither is escaped for JSON.
juce::String embedded (const std::string& id, const juce::MemoryBlock& bytes)
{
    return "{\"" + juce::String (id) + "\": {\"name\": \"ir.wav\", \"data\": \"" + bytes.toBase64Encoding() +
           "\"}}";
}

TEST (EmbeddedAssets, ContentIdIsFnvOfTheBytesAndTheirCount)
{
    // The id is 16 hex digits of the hash, a hyphen and the byte count in decimal. With no bytes
    // nothing is hashed in, so the second id shows the hash's starting value.
    EXPECT_EQ (assetContentId ("abc", 3), "e16801510db89efd-3");
    EXPECT_EQ (assetContentId ("", 0), "14650fb0739d0383-0");
}

TEST (EmbeddedAssets, DecoderReadsMemoryBlockTextAndRefusesWhatDisagrees)
{
    // JUCE writes the byte count, a dot and then the characters, so even the empty text has
    // something to decode.
    for (const char* text : {"", "a", "abc", "a longer text of several words"})
    {
        const auto bytes = bytesOf (text);
        const auto decoded = decodeAssetData (bytes.toBase64Encoding());
        // Has to stop the test on failure, since the next lines dereference the result.
        ASSERT_TRUE (decoded.has_value()) << text;
        // Compared as text: JUCE's MemoryBlock equality hands memcmp a null pointer when empty.
        EXPECT_EQ (decoded->toString(), bytes.toString()) << text;
        EXPECT_EQ (decoded->getSize(), bytes.getSize()) << text;
    }
    // Six bytes are 48 bits, so good is "6." and 8 characters. The refusals below are one
    // character too few, one too many, a count of 7, a huge, a negative and a non-numeric count,
    // and a character outside the alphabet.
    const auto good = bytesOf ("abcdef").toBase64Encoding();
    for (const auto& bad : {good.dropLastCharacters (1), good + "A",
                            juce::String ("7") + good.fromFirstOccurrenceOf (".", true, false),
                            juce::String ("99999999999999.AAAA"), juce::String ("-3.AAA"),
                            juce::String ("x.AAA"), good.dropLastCharacters (1) + "!"})
        EXPECT_FALSE (decodeAssetData (bad).has_value()) << bad;
    // Well-formed text, refused only because its 6 bytes exceed the limit of 5 passed here.
    EXPECT_FALSE (decodeAssetData (bytesOf ("abcdef").toBase64Encoding(), 5).has_value()) << "over the limit";
}

TEST (EmbeddedAssets, ReadingAddsMatchingEntriesOnceAndSkipsEachRefusal)
{
    AssetStore store;
    const auto bytes = bytesOf ("abc");
    // The result counts the entries added, not the entries read.
    EXPECT_EQ (readEmbeddedAssets (embedded ("e16801510db89efd-3", bytes), store), 1);
    EXPECT_EQ (readEmbeddedAssets (embedded ("e16801510db89efd-3", bytesOf ("abd")), store), 0)
        << "held ids stay";
    // The second read offered other bytes under the same id; the first ones are still held.
    EXPECT_EQ (store.entry ("e16801510db89efd-3")->data, bytes);
    EXPECT_EQ (readEmbeddedAssets (embedded ("0000000000000000-3", bytesOf ("xyz")), store), 0)
        << "key is not the content id";
    // The key is the id of empty content, but the data claims 5 bytes and brings only two
    // characters, where 5 bytes need 7.
    EXPECT_EQ (readEmbeddedAssets (R"({"14650fb0739d0383-0": {"name": "x", "data": "5.AB"}})", store), 0)
        << "count disagrees";
    EXPECT_EQ (readEmbeddedAssets ("not json", store), 0);
}

TEST (EmbeddedAssets, IdsInUseComeFromEverySlotsInsertsMixesAndKitMixes)
{
    PluginState state ("TEST");
    // Each asset id from a to e stands in one place only, so an id absent from the result points
    // to the place that was not searched.
    state.inserts.set (R"({"master": [{"uid": 1, "type": "reverb", "assets": {"ir": "a"}}]})");
    // Both the Mixed and the Natural half of a mix can hold inserts, here on different channels.
    state.mix.set (
        R"({"Mixed": {"inserts": {"master": [{"uid": 2, "type": "reverb", "assets": {"ir": "b"}}]}}, )"
        R"("Natural": {"inserts": {"return:r": [{"uid": 3, "type": "reverb", "assets": {"ir": "c"}}]}}})");
    state.otherMixes.set (R"({"version": 1, "live": "Mixed", "kits": {"K": {"Mixed": {"inserts": )"
                          R"({"master": [{"uid": 4, "type": "reverb", "assets": {"ir": "d"}}]}}}}})");
    // From here on the fields write to the second slot. The ids a to d now lie in a slot that is
    // not active and must still be found.
    state.setActiveSlot (1, false);
    state.mix.set (
        R"({"Mixed": {"inserts": {"master": [{"uid": 5, "type": "reverb", "assets": {"ir": "e"}}]}}})");
    // The three lists name the fields to search by the kind of text they hold: insert chains,
    // mixes and mixes per kit.
    const auto ids = EmbeddedAssets::idsInUse (state, {"inserts"}, {"mix"}, {"otherMixes"});
    EXPECT_EQ (ids, (std::set<std::string>{"a", "b", "c", "d", "e"}));
}

TEST (EmbeddedAssets, StoringWritesOnlyWhenTheHeldIdsInUseChange)
{
    PluginState state ("TEST");
    AssetStore store;
    const auto id = store.add (assetContentId ("abc", 3), "ir.wav", bytesOf ("abc"));
    EmbeddedAssets assets;
    int writes = 0;
    // Runs in the middle of the write. A listener can tell by storing that the change comes from
    // the assets themselves and not from a loaded state.
    state.embeddedAssets.onChange = [&] (const juce::String&)
    {
        EXPECT_TRUE (assets.storing);
        ++writes;
    };
    // An id the store does not hold is left out, so this call and the next describe the same
    // content and only the first one writes.
    assets.store ({id, "not-held"}, store, state.embeddedAssets);
    assets.store ({id}, store, state.embeddedAssets);
    EXPECT_EQ (writes, 1);
    EXPECT_FALSE (assets.storing);
    // Reading the text into an empty store shows that what was written passes the checks of the
    // reader.
    AssetStore fresh;
    EXPECT_EQ (readEmbeddedAssets (state.embeddedAssets.get(), fresh), 1) << state.embeddedAssets.get();
    // With no id in use the entries leave the state, although the store itself still holds the
    // bytes.
    assets.store ({}, store, state.embeddedAssets);
    EXPECT_EQ (state.embeddedAssets.get(), "{}");
}
} // namespace
} // namespace halvek::drums
