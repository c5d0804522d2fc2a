// Insert chain edits on a plain chain store: where inserts land, which uids they take, what is
// refused, and the content ids of stored audio.
#include "skin/menus/InsertSlotEdits.h"
#include "mixer/inserts/EmbeddedAssets.h"
#include "skin/view/InsertAssets.h"

#include <gtest/gtest.h>

namespace halvek::drums::skin
{
namespace
{
// Holds the chains in memory and stands in for the real owner of the insert state. An edit reads
// the whole map through chains() and hands a whole new map to setStates, which also notes the undo
// label. The tests can therefore check both the resulting chains and, from an empty label list,
// that a refused edit never reached the store.
struct ChainStore : InsertChainStore
{
    const InsertChains& chains() const override { return states; }
    void setStates (const InsertChains& chains, const juce::String& undoLabel) override
    {
        states = chains;
        labels.add (undoLabel);
    }
    InsertChains states;
    juce::StringArray labels;
};

InsertState insertOf (std::int64_t uid, const std::string& type)
{
    InsertState state;
    state.uid = uid;
    state.type = type;
    return state;
}

// A channel without a chain gives an empty list here, while uidsOf goes through at() and throws
// for one.
std::vector<std::string> typesOf (const ChainStore& store, const std::string& channel)
{
    std::vector<std::string> types;
    if (const auto found = store.states.find (channel); found != store.states.end())
        for (const auto& state : found->second)
            types.push_back (state.type);
    return types;
}

std::vector<std::int64_t> uidsOf (const ChainStore& store, const std::string& channel)
{
    std::vector<std::int64_t> uids;
    for (const auto& state : store.states.at (channel))
        uids.push_back (state.uid);
    return uids;
}

// A mono 16-bit WAV of a few frames, written by JUCE into memory.
juce::MemoryBlock wavBytes (int frames)
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat format;
        // The writer takes over the output stream. Both must be gone before the block is returned,
        // because closing them completes the WAV header and trims the block to the bytes written;
        // hence the inner scope.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample (0, i, 0.25f * static_cast<float> (i % 4));
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }
    return block;
}
} // namespace

TEST (InsertSlotEditsTest, PastingPastTheChainFillsTheGapWithEmptySlotsNumberedBeforeThePastedInsert)
{
    ChainStore store;
    // The highest uid sits on another channel than the paste target, so the 5 expected first on
    // bus:b shows that uids are numbered across all chains.
    store.states["bus:a"] = {insertOf (4, "transient")};
    // The uid 99 must not survive the paste, nor push the numbering up.
    auto pasted = insertOf (99, "tape");
    pasted.bypass = true;
    pasted.params = {{"drive", 3.0f}};
    ASSERT_TRUE (pasteInsert (store, "bus:b", 5, pasted));
    // Slots 0 to 4 are the gap and slot 5 takes the insert.
    EXPECT_EQ (typesOf (store, "bus:b"),
               (std::vector<std::string>{"empty", "empty", "empty", "empty", "empty", "tape"}));
    // The slot itself is filled first and then replaced, so the pasted insert numbers after it.
    EXPECT_EQ (uidsOf (store, "bus:b"), (std::vector<std::int64_t>{5, 6, 7, 8, 9, 11}));
    const auto& stored = store.states["bus:b"][5];
    EXPECT_TRUE (stored.bypass);
    EXPECT_EQ (stored.params, pasted.params);
    EXPECT_EQ (store.labels, juce::StringArray ("Paste insert"));

    // Onto the slot of the source: a copy with a new uid replaces it.
    ASSERT_TRUE (pasteInsert (store, "bus:a", 0, store.states["bus:a"][0]));
    // The highest uid stored by now is 11, on bus:b, so the copy gets 12 although its own chain
    // held only uid 4.
    EXPECT_EQ (uidsOf (store, "bus:a"), (std::vector<std::int64_t>{12}));
}

TEST (InsertSlotEditsTest, RefusedEditsStoreNothing)
{
    ChainStore store;
    store.states["bus:a"] = {insertOf (1, "transient"), insertOf (2, "tape"), insertOf (3, "tape")};
    const auto before = store.states;
    // Slots run from 0 to 7, so 8 is the first one past the longest chain.
    EXPECT_FALSE (pasteInsert (store, "bus:a", 8, insertOf (0, "tape")));
    EXPECT_FALSE (pasteInsert (store, "bus:a", -1, insertOf (0, "tape")));
    // "empty" is a type a chain may hold as filler, but it cannot be pasted.
    EXPECT_FALSE (pasteInsert (store, "bus:a", 0, insertOf (0, "empty")));
    EXPECT_FALSE (pasteInsert (store, "bus:a", 0, insertOf (0, "no_such_kind")));
    // The chain has slots 0 to 2. Replacing and removing need an insert that is there; neither
    // extends the chain as a paste does.
    EXPECT_FALSE (replaceInsert (store, "bus:a", 3, "tape", {}));
    EXPECT_FALSE (replaceInsert (store, "bus:z", 0, "tape", {}));
    EXPECT_FALSE (replaceInsert (store, "bus:a", 0, "no_such_kind", {}));
    EXPECT_FALSE (removeInsert (store, "bus:a", 3));
    EXPECT_FALSE (removeInsert (store, "bus:a", -1));
    EXPECT_FALSE (addInsert (store, "bus:a", 0, "no_such_kind", {}));
    // Eight inserts fill a chain, so an add is refused even at a position in its middle. Writing
    // to states directly leaves no label, which keeps the label check below valid.
    store.states["bus:full"] = std::vector<InsertState> (8, insertOf (9, "tape"));
    const auto withFull = store.states;
    EXPECT_FALSE (addInsert (store, "bus:full", 2, "tape", {}));
    EXPECT_EQ (store.states, withFull);
    EXPECT_TRUE (store.labels.isEmpty());
}

TEST (InsertSlotEditsTest, AddReplaceAndRemoveMoveTheRestOfTheChain)
{
    ChainStore store;
    store.states["bus:a"] = {insertOf (1, "transient"), insertOf (2, "tape"), insertOf (3, "saturation")};
    // An add past the end appends without filling a gap: position 20 on a chain of three lands in
    // slot 3, with uid 4 following the highest, 3.
    ASSERT_TRUE (addInsert (store, "bus:a", 20, "reverb", {{"mix", 0.5f}}));
    EXPECT_EQ (typesOf (store, "bus:a"),
               (std::vector<std::string>{"transient", "tape", "saturation", "reverb"}));
    EXPECT_EQ (store.states["bus:a"][3].uid, 4);
    EXPECT_EQ (store.states["bus:a"][3].params.at ("mix"), 0.5f);

    ASSERT_TRUE (replaceInsert (store, "bus:a", 1, "channel_eq", {}));
    EXPECT_EQ (typesOf (store, "bus:a"),
               (std::vector<std::string>{"transient", "channel_eq", "saturation", "reverb"}));
    // A replaced slot takes the version of its new kind. The check after this one makes sure that
    // version is not 1, so a plain 1 could not pass here.
    EXPECT_EQ (store.states["bus:a"][1].version, insertKindVersion ("channel_eq"));
    EXPECT_NE (insertKindVersion ("channel_eq"), 1) << "the fixture wants a kind of a later layout";

    ASSERT_TRUE (removeInsert (store, "bus:a", 0));
    EXPECT_EQ (typesOf (store, "bus:a"), (std::vector<std::string>{"channel_eq", "saturation", "reverb"}));
    EXPECT_EQ (store.labels, juce::StringArray ({"Add insert", "Replace insert", "Remove insert"}));
}

TEST (InsertSlotEditsTest, StoredAudioKeepsItsFirstNameAndBytesThatAreNotAudioAreRefused)
{
    AssetStore store;
    const auto bytes = wavBytes (64);
    // The id depends on the bytes alone. Storing the same bytes under a second name finds the
    // first entry and returns its id, leaving the name as it was.
    const auto id = storeAudioAsset (store, "room.wav", bytes);
    ASSERT_EQ (id, assetContentId (bytes.getData(), bytes.getSize()));
    EXPECT_EQ (storeAudioAsset (store, "other.wav", bytes), id);
    ASSERT_NE (store.entry (id), nullptr);
    EXPECT_EQ (store.entry (id)->name, "room.wav");

    // The length of 16 covers the text without its terminating zero. Refused bytes give an empty
    // id and leave no entry under the id they would have had.
    const juce::MemoryBlock text ("not audio at all", 16);
    EXPECT_EQ (storeAudioAsset (store, "notes.txt", text), "");
    EXPECT_EQ (store.entry (assetContentId (text.getData(), text.getSize())), nullptr);
}
} // namespace halvek::drums::skin
