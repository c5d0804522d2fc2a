// Feeds arbitrary bytes to the readers of the mixer's session texts (mix, per-kit mixes, inserts,
// tweaks, embedded assets) and to the legacy mix conversion (the text as a legacy object, and as
// one legacy id): none may crash, and the canonical mix text must be stable.
#include "core/state/Field.h"
#include "fx/reverb/AssetStore.h"
#include "host/kits/PlayingKit.h"
#include "mixer/host/LegacyMix.h"
#include "mixer/host/MixerHost.h"
#include "mixer/inserts/EmbeddedAssets.h"
#include "mixer/inserts/InsertsText.h"
#include "mixer/mix/JsonText.h"
#include "mixer/mix/MixText.h"
#include "mixer/mix/OtherMixes.h"
#include "mixer/tweaks/Tweaks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
using namespace halvek;
using namespace halvek::drums;

struct NoKit : PlayingKit
{
    LoadedKit* playingKit() const noexcept override { return nullptr; }
    std::uint64_t playingGeneration() const noexcept override { return 0; }
};

// A mixer host for the conversion's output rules, and a kit of two buses, three pieces and two
// returns to resolve channel numbers against.
struct LegacyConversion
{
    LegacyConversion()
    {
        kit.buses.resize (2);
        kit.buses[0].id = "close";
        kit.buses[1].id = "oh";
        kit.pieces.resize (3);
        kit.pieces[0].id = "kick";
        kit.pieces[1].id = "snare";
        kit.pieces[2].id = "hat";
        kit.returns.resize (2);
        kit.returns[0].id = "plate";
        kit.returns[1].id = "room";
    }

    void convert (const juce::var& legacy)
    {
        mixer::MixSettings fresh;
        std::set<std::string> solo;
        std::map<std::string, int> routing;
        mixer::parseLegacyMixId (host, kit, legacy, fresh, solo, routing);
    }

    State state{"FUZZ", 6, 1, 0};
    Field<juce::String> mix{state, "mix", {}}, soloText{state, "solo", {}}, outputs{state, "outputs", {}},
        mixLegacy{state, "mixLegacy", {}}, inserts{state, "inserts", {}}, otherMixes{state, "otherMixes", {}};
    NoKit none;
    mixer::MixerHost host{{state, mix, soloText, outputs, mixLegacy, inserts, otherMixes}, none};
    sampler::KitDescription kit;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace halvek::drums;
    // The session reader refuses strings that are not valid UTF-8, so these readers only ever see
    // valid text (a juce::String of malformed bytes walks past its end in JUCE's own code).
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (size > (1u << 20) || !juce::CharPointer_UTF8::isValidString (bytes, (int)size))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, (int)size);

    const auto mix = mixer::readMixText (text);
    const auto mixText = mixer::writeMixText (mix);
    if (mixer::writeMixText (mixer::readMixText (mixText)) != mixText)
        std::abort();

    (void)writeOtherMixes (readOtherMixes (text));

    (void)writeInserts (readInserts (text, {}));
    (void)Tweaks::format (Tweaks::parse (text));

    AssetStore store;
    (void)readEmbeddedAssets (text, store);
    (void)decodeAssetData (text, 1 << 20);

    static LegacyConversion legacy;
    legacy.convert (parseJsonText (text));
    auto* single = new juce::DynamicObject();
    single->setProperty (juce::Identifier (text.isEmpty() ? juce::String ("master") : text), 1.0);
    legacy.convert (juce::var (single));
    (void)mixer::scanLegacyMixId (std::string_view (bytes, size));
    return 0;
}
