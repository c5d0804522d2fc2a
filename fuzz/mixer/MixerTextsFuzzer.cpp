// Feeds arbitrary bytes to the readers of the mixer's session texts (mix, per-kit mixes, inserts,
// tweaks, embedded assets): none may crash, and the canonical mix text must be stable.
#include "fx/reverb/AssetStore.h"
#include "mixer/inserts/EmbeddedAssets.h"
#include "mixer/inserts/InsertsText.h"
#include "mixer/mix/MixText.h"
#include "mixer/mix/OtherMixes.h"
#include "mixer/tweaks/Tweaks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
    return 0;
}
