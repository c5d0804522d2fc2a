// Fuzzes the decode of stored audio bytes: the reader checks and the decode of the used channels,
// and, for short files, the conversion to another rate (a long file's conversion is honest work
// of seconds, not a fault, so long files are decoded at their own rate).
#include "fx/reverb/AudioAssetLoading.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    double rate = 48000.0;
    {
        const auto reader = halvek::fx::readerForAudioBytes (bytes);
        if (reader == nullptr)
            return 0;
        if (reader->lengthInSamples > 2048)
            rate = reader->sampleRate;
    }
    if (const auto asset = halvek::fx::loadAudioChannels (bytes, rate))
    {
        std::size_t length = 0;
        for (const auto& channel : *asset)
            length = std::max (length, channel.size());
        if (asset->empty() || asset->size() > 4 || length > 20u * 768000u)
            __builtin_trap();
    }
    return 0;
}
