// Sessions through whole processors: what one processor saves (a bus volume set through the mixer
// host, a chosen variant, a user sample, a trim, an output route) gives a fresh processor the same
// sound sample for sample once its kit has loaded, while a processor left at its defaults sounds
// otherwise; and a damaged session blob is refused whole, the processor keeping its kit, its
// settings and its sound.
#include "tests/processor/drum/SnarePadKitFixture.h"

namespace halvek::drums::testing
{
namespace
{
// An id that does not parse records a failure without ending the test, and the default address
// comes back so that the calling line can still run.
mixer::ParameterAddress address (const char* id)
{
    const auto parsed = mixer::parseParameterId (id);
    EXPECT_TRUE (parsed.has_value()) << id;
    return parsed.value_or (mixer::ParameterAddress{});
}

// Each edit is its own bit, so a case can carry several in one number and applyEdits can test them
// one by one: busVolume, variant and trim together are 1 + 2 + 8 = 11.
enum Edit : unsigned
{
    busVolume = 1,
    variant = 2,
    userSample = 4,
    trim = 8,
    outputRoute = 16,
};

struct Case
{
    const char* name;
    unsigned edits;
};

// A failed ASSERT in here returns from this function alone: the edits below it are skipped and the
// calling test goes on, though it is marked as failed. The ASSERT is also why the function must
// return void.
void applyEdits (TestDrumProcessor& processor, unsigned edits, const std::string& userWav)
{
    if ((edits & busVolume) != 0)
        processor.mixer_.setValue (address ("bus:close.volume"), "Volume", -5.0f);
    if ((edits & variant) != 0)
    {
        ASSERT_TRUE (processor.surface.chooseVariant ("snare", "soft"));
    }
    if ((edits & userSample) != 0)
        processor.surface.storeUserSamples ("pad=" + userWav);
    if ((edits & trim) != 0)
    {
        TweakSet set;
        set.trims["kick"] = -6.0f;
        processor.tweaks_.apply (set, "Trim");
    }
    if ((edits & outputRoute) != 0)
        processor.mixer_.setValue (address ("bus:oh.output"), {}, 2.0f);
}
} // namespace

class SessionRoundTrip : public SnarePadKitTest, public ::testing::WithParamInterface<Case>
{
};

// Three processors take part: a is edited and saved, b gets nothing but a's session, and c loads
// the same kit without edits. The comparison with c is what gives the one with b its worth, since
// an edit that made no audible difference would let b pass even if the session had lost it.
TEST_P (SessionRoundTrip, AFreshProcessorRestoresTheSameSoundAndADefaultOneDiffers)
{
    const auto edits = GetParam().edits;
    juce::MemoryBlock session;
    std::vector<std::vector<float>> saved;
    {
        // The inner scope destroys a before b exists, so only the session's bytes and the recorded
        // samples outlive it.
        auto a = fresh();
        a->loadKit (juce::String (snarePadKit));
        ASSERT_TRUE (settle (*a)) << a->kitHost_.lastError();
        applyEdits (*a, edits, userWav);
        // Settles a second time, so that whatever the edits set going is done before the session
        // is saved and the sound recorded.
        ASSERT_TRUE (settle (*a));
        if ((edits & variant) != 0)
        {
            ASSERT_EQ (a->surface.currentVariantName ("snare"), "soft");
        }
        a->getStateInformation (session);
        saved = play (*a);
    }

    auto b = fresh();
    // No loadKit on b: the kit's path has to come out of the session, which the path check below
    // confirms.
    b->setStateInformation (session.getData(), (int)session.getSize());
    ASSERT_TRUE (settle (*b)) << b->kitHost_.lastError();
    ASSERT_NE (b->kitHost_.current(), nullptr);
    EXPECT_EQ (b->kitHost_.current()->path, snarePadKit);
    EXPECT_LT (largestDifference (play (*b), saved), 1e-6);

    auto c = fresh();
    c->loadKit (juce::String (snarePadKit));
    ASSERT_TRUE (settle (*c));
    // The bound is a thousand times the one for b, so a difference that passes here cannot be
    // mistaken for rounding.
    EXPECT_GT (largestDifference (play (*c), saved), 1e-3) << "the edits change the sound";
}

// The lambda turns the case's name into the test's name, which must be unique within the suite and
// hold no spaces.
INSTANTIATE_TEST_SUITE_P (Edits, SessionRoundTrip,
                          ::testing::Values (Case{"BusVolume", busVolume}, Case{"Variant", variant},
                                             Case{"Trim", trim}, Case{"OutputRoute", outputRoute},
                                             Case{"AllButTheUserSample",
                                                  busVolume | variant | trim | outputRoute}),
                          [] (const auto& info) { return std::string (info.param.name); });

// A user sample, alone and with every other edit: the restored "userSamples" setting reaches the
// kit once it has loaded.
INSTANTIATE_TEST_SUITE_P (UserSamples, SessionRoundTrip,
                          ::testing::Values (Case{"UserSample", userSample},
                                             Case{"Everything",
                                                  busVolume | variant | userSample | trim | outputRoute}),
                          [] (const auto& info) { return std::string (info.param.name); });

//==================================================================================================
using DamagedSession = SnarePadKitTest;

TEST_F (DamagedSession, ATruncatedOrBitFlippedBlobIsRefusedWholeAndTheProcessorKeepsKitSettingsAndSound)
{
    auto processor = fresh();
    processor->loadKit (juce::String (snarePadKit));
    ASSERT_TRUE (settle (*processor));
    applyEdits (*processor, busVolume | variant | trim, userWav);
    ASSERT_TRUE (settle (*processor));
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    // Kept as a pointer, so that another kit object put in its place shows even when its path is
    // the same.
    const auto* kitBefore = processor->kitHost_.current();
    // Built with an explicit size because the blob holds NUL bytes, at which a plain C string
    // would end.
    const std::string blob (static_cast<const char*> (saved.getData()), saved.getSize());

    // Positions in the blob: the root's type ends at its NUL, a property count follows; the
    // "kitPath" value is a size (a length byte, then the size) and a type marker.
    const auto typeEnd = blob.find ('\0');
    // The NUL is part of the search, so a longer property name that merely begins with these
    // letters does not match.
    const auto kitPathAt = blob.find (std::string ("kitPath") + '\0');
    ASSERT_NE (kitPathAt, std::string::npos);
    // Seven letters and their NUL make 8 bytes, which leads to the value's length byte.
    const auto valueAt = kitPathAt + 8;
    // Goes through unsigned char so that a byte of 128 or more does not turn into a huge size.
    const auto sizeBytes = (std::size_t) (unsigned char)blob[valueAt];
    ASSERT_GE (sizeBytes, 1u);
    // Steps over the length byte and the size bytes: with a length byte of 1, the size is at
    // valueAt + 1 and the marker at valueAt + 2.
    const auto markerAt = valueAt + 1 + sizeBytes;
    ASSERT_EQ (blob[markerAt], 5) << "a text value";

    struct Damage
    {
        std::string name;
        std::string bytes;
    };
    // Works on a copy, so each damage is a single flipped bit in an otherwise intact blob.
    // Flipping bit 3 of the NUL at typeEnd gives 8, and the type's name then runs on into the
    // bytes after it; flipping bit 2 of a length byte of 1 gives 5.
    const auto flipped = [&] (std::size_t at, int bit)
    {
        auto copy = blob;
        copy[at] = (char)(copy[at] ^ (1 << bit));
        return copy;
    };
    std::vector<Damage> damages{
        {"the root's type", flipped (0, 0)},
        {"the end of the root's type", flipped (typeEnd, 3)},
        {"the property count made negative", flipped (typeEnd + 1, 7)},
        {"a value's length byte", flipped (valueAt, 2)},
        {"a value's size", flipped (valueAt + 1, 4)},
        {"a text marked as a number", flipped (markerAt, 1)},
        {"the last child count", flipped (blob.size() - 1, 0)},
        {"one byte more", blob + '\x01'},
        {"one byte", blob.substr (0, 1)},
        {"a single NUL", std::string (1, '\0')},
    };
    // Cut anywhere: at 64 places through the blob and at each of its last 16 bytes.
    for (std::size_t k = 1; k < 64; ++k)
        damages.push_back (
            {"cut to " + std::to_string (blob.size() * k / 64), blob.substr (0, blob.size() * k / 64)});
    // Counts from 1, so the whole blob is never among the cuts.
    for (std::size_t k = 1; k <= 16; ++k)
        damages.push_back ({"cut to " + std::to_string (blob.size() - k), blob.substr (0, blob.size() - k)});

    // One processor takes every damage in turn without being reset, so a change that one of them
    // leaves behind also fails the rounds after it.
    for (const auto& damage : damages)
    {
        SCOPED_TRACE (damage.name);
        EXPECT_FALSE (processor->state_.readSession (damage.bytes.data(), (int)damage.bytes.size()));
        // The host's entry point returns nothing, so a refusal can be seen only in what stays the
        // same: the state saved again, byte for byte, and the kit.
        processor->setStateInformation (damage.bytes.data(), (int)damage.bytes.size());
        // Lets work put off until the next tick run before the state is compared.
        processor->tick();
        juce::MemoryBlock now;
        processor->getStateInformation (now);
        EXPECT_TRUE (now == saved) << "a setting changed";
        EXPECT_EQ (processor->kitHost_.current(), kitBefore) << "the kit changed";
    }
    EXPECT_EQ (processor->surface.currentVariantName ("snare"), "soft");

    // The sound: the same as a processor that restored the undamaged blob.
    auto twin = fresh();
    twin->setStateInformation (saved.getData(), (int)saved.getSize());
    ASSERT_TRUE (settle (*twin));
    ASSERT_TRUE (settle (*processor));
    EXPECT_LT (largestDifference (play (*processor), play (*twin)), 1e-6);
}
} // namespace halvek::drums::testing

namespace halvek::drums::testing
{
TEST_F (DamagedSession, ASessionsEmbeddedAssetIsTakenOnlyWhenItsKeyIsTheIdOfItsBytesAndItIsNotTooLarge)
{
    const juce::MemoryBlock bytes ("impulse response", 16);
    const auto good = assetContentId (bytes.getData(), bytes.getSize());
    // As long as the first text, so the two ids stand for different content of equal size.
    const juce::MemoryBlock other ("another response", 16);
    const auto forged = assetContentId (other.getData(), other.getSize());
    // An id whose size part is one byte over the limit, made without allocating that much data.
    const auto huge =
        assetContentId (nullptr, 0).substr (0, 16) + "-" + std::to_string (maxEmbeddedAssetBytes + 1);
    // The forged entry carries the good entry's bytes under the other text's id. The huge one only
    // claims its size: JUCE's base64 text begins with the byte count and a dot, and just four
    // characters follow.
    const juce::String text = "{\"" + juce::String (good) + "\": {\"name\": \"good.wav\", \"data\": \"" +
                              bytes.toBase64Encoding() + "\"}, \"" + juce::String (forged) +
                              "\": {\"name\": \"forged.wav\", \"data\": \"" + bytes.toBase64Encoding() +
                              "\"}, \"" + juce::String (huge) + "\": {\"name\": \"huge.wav\", \"data\": \"" +
                              juce::String (maxEmbeddedAssetBytes + 1) + ".AAAA\"}}";
    juce::MemoryBlock session;
    {
        auto writer = fresh();
        // Sets the text straight into the state, so the bad entries reach the session without
        // passing through the writer's asset store.
        writer->state_.embeddedAssets.set (text);
        writer->getStateInformation (session);
    }
    auto reader = fresh();
    reader->setStateInformation (session.getData(), (int)session.getSize());
    // Asserted, since the next line dereferences the entry. Finding it also shows that the two bad
    // entries are dropped singly and do not cost the session its good one.
    ASSERT_NE (reader->assets_.entry (good), nullptr);
    EXPECT_TRUE (reader->assets_.entry (good)->data == bytes);
    EXPECT_EQ (reader->assets_.entry (forged), nullptr) << "a key that is not the id of the bytes";
    EXPECT_EQ (reader->assets_.entry (huge), nullptr) << "larger than an embedded asset may be";
}
} // namespace halvek::drums::testing
