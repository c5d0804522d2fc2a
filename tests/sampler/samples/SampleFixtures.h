// Small builders shared by the sample tests: signals, packs and paths in the test's own folder.
#pragma once

#include "sampler/samples/testing/PackWriter.h"
#include "sampler/samples/testing/WavWriter.h"

#include "tests/support/TestEnvironment.h"

#include <string>
#include <vector>

namespace halvek::sampler::testing
{
// Supplies repeatable test data: a fixed pack id, multi-channel tones, samples ready for a pack
// writer and file paths under the test environment's root. The sample builder takes its audio from
// the tone builder, whose values already lie on the grid of the chosen bit depth, so a test can
// compare decoded audio with its source exactly.
inline std::array<std::uint8_t, 16> fixturePackId()
{
    return { 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe };
}

// `channels` decaying tones of different pitch, quantised to what `bits` can store exactly.
inline std::vector<std::vector<float>> tones (int channels, int frames, double rate = 48000, int bits = 24,
                                              float peak = 0.8f)
{
    std::vector<std::vector<float>> out;
    for (int c = 0; c < channels; ++c)
    {
        auto channel = decayingSine (frames, 220.0 * (c + 1), rate, peak);
        // At 24 bits each value becomes an integer over 2^23 = 8388608, which a float holds
        // exactly. 32 skips the step, as 1 << 31 does not fit a positive int.
        if (bits < 32)
            for (auto& v : channel)
                v = (float) toStoredInteger (v, bits) / (float) (1 << (bits - 1));
        out.push_back (std::move (channel));
    }
    return out;
}

inline PackSample packSample (std::string name, int channels, int frames, PackCodec codec = PackCodec::pcm,
                              int bits = 24, bool isFloat = false, double rate = 48000, int framesPerBlock = 4096)
{
    PackSample s;
    s.name = std::move (name);
    s.codec = codec;
    s.bits = bits;
    s.isFloat = isFloat;
    s.rate = rate;
    s.framesPerBlock = framesPerBlock;
    // Float samples ask for 32 bits so that tones leaves them unquantised.
    s.channels = tones (channels, frames, rate, isFloat ? 32 : bits);
    return s;
}

inline std::string pathIn (const halvek::test::TestEnvironment& env, const std::string& name)
{
    return env.root().getChildFile (name).getFullPathName().toStdString();
}
} // namespace halvek::sampler::testing
