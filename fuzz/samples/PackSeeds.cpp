// Writes the seed corpus of the sample pack fuzzer: small plain and sealed packs of both versions
// with PCM and FLAC entries. Usage: pack_seeds FOLDER
#include "fuzz/kitbox/FuzzKey.h"

#include "sampler/samples/testing/PackWriter.h"

#include <cstdio>
#include <string>

int main (int argc, char** argv)
{
    using namespace halvek::sampler::testing;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: pack_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Blocks are kept at 64 frames so that short samples still span several: 150 frames make
    // blocks of 64, 64 and 22. The fuzzer decodes up to four blocks per entry, so it reaches all
    // of them.
    const auto sample = [] (const char* name, PackCodec codec, int bits, bool isFloat, int channels, int frames) {
        PackSample s;
        s.name = name;
        s.codec = codec;
        s.bits = bits;
        s.isFloat = isFloat;
        s.framesPerBlock = 64;
        // Channels get 1000 Hz, 2000 Hz and so on, which keeps their data different.
        for (int c = 0; c < channels; ++c)
            s.channels.push_back (decayingSine (frames, 1000.0 * (c + 1), 48000, 0.5f, 0.002));
        return s;
    };

    PackWriter pcm (1);
    pcm.add (sample ("pcm16", PackCodec::pcm, 16, false, 1, 150)).add (sample ("float", PackCodec::pcm, 32, true, 2, 70));
    pcm.writeTo (folder + "/pcm-v1.hsamples");

    PackWriter flac (2);
    flac.packId ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }).strings ("s");
    flac.add (sample ("flac24", PackCodec::flac, 24, false, 2, 150));
    flac.writeTo (folder + "/flac-v2.hsamples");

    PackWriter sealed (2);
    // Sealed with the same key the fuzzer registers before it opens any pack.
    sealed.packId ({ 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 }).sealWith (halvek::fuzz::fuzzingKey());
    // 65 frames leave a last block of a single frame; 100 leave one of 36.
    sealed.add (sample ("flac16", PackCodec::flac, 16, false, 1, 100)).add (sample ("pcm24", PackCodec::pcm, 24, false, 1, 65));
    sealed.writeTo (folder + "/sealed-v2.hsamples");

    // With no entries added, this covers a pack whose index is empty.
    PackWriter empty (1);
    empty.writeTo (folder + "/empty.hsamples");
    return 0;
}
