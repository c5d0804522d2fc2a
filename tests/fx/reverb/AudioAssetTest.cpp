// Audio assets: files written by JUCE's writers decode at the playback rate, conversion keeps the
// source's timing and length, the store shares one decode per (id, rate), and unsafe headers are
// refused. Also the impulse-response reverb fed from a four-channel file.
#include "fx/reverb/AssetStore.h"
#include "fx/reverb/IrReverb.h"
#include "tests/fx/reverb/ConvolutionOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace halvek::fx
{
namespace
{
using std::numbers::pi;

// Builds audio files in memory with JUCE's writers, decodes them through loadAudioChannels() or
// the asset store, and compares the result with the samples written. The tests for broken headers
// take such a file, find a chunk by its tag and overwrite single fields, so all the rest stays
// well formed. The store tests add bytes under an id and then ask for that id at a playback rate.
// The last tests pass decoded or converted responses to IrReverb and check its output against
// direct convolution or measured levels.
enum class Kind
{
    wav,
    aiff,
    flac
};

// Encodes the channels as a complete file. There must be at least one channel and all must be
// equally long, as the first one sets the frame count. If no writer can be made, the test is
// marked as failed and an empty block comes back.
juce::MemoryBlock fileBytes (Kind kind, double rate, const AudioChannels& channels, int bits = 24)
{
    std::unique_ptr<juce::AudioFormat> format;
    switch (kind)
    {
    case Kind::wav:
        format = std::make_unique<juce::WavAudioFormat>();
        break;
    case Kind::aiff:
        format = std::make_unique<juce::AiffAudioFormat>();
        break;
    case Kind::flac:
        format = std::make_unique<juce::FlacAudioFormat>();
        break;
    }
    juce::MemoryBlock block;
    {
        // A raw pointer, because the writer takes ownership of the stream once it has been
        // created. When no writer is returned the stream still belongs to this function, hence the
        // delete below.
        auto* stream = new juce::MemoryOutputStream (block, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format->createWriterFor (stream, rate, (unsigned int)channels.size(), bits, {}, 0));
        if (writer == nullptr)
        {
            delete stream;
            ADD_FAILURE() << "no writer";
            return {};
        }
        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());
        // JUCE's writers walk an array of channel pointers that ends in a null.
        pointers.push_back (nullptr);
        writer->writeFromFloatArrays (pointers.data(), (int)channels.size(), (int)channels[0].size());
    }
    // Returned only after the inner scope has ended: destroying the writer completes the header
    // and flushes the stream into the block.
    return block;
}

std::vector<float> sine (double frequency, double rate, int length, double amplitude = 0.5)
{
    std::vector<float> s ((std::size_t)length);
    for (int i = 0; i < length; ++i)
        s[(std::size_t)i] = (float)(amplitude * std::sin (2.0 * pi * frequency * i / rate));
    return s;
}

TEST (AudioAssets, EveryFormatDecodesTheWrittenSamples)
{
    const AudioChannels written{sine (440, 8000, 4000), sine (1000, 8000, 4000, 0.25)};
    for (Kind kind : {Kind::wav, Kind::aiff, Kind::flac})
    {
        // Asked for at the file's own rate, so no conversion blurs the comparison. One step at 24
        // bits is about 1.2e-7, well inside the tolerance of 1e-6. The two channels differ in
        // pitch and level, so swapped channels would fail.
        const auto asset = loadAudioChannels (fileBytes (kind, 8000, written, 24), 8000);
        ASSERT_NE (asset, nullptr);
        ASSERT_EQ (asset->size(), 2u);
        ASSERT_EQ ((*asset)[0].size(), 4000u);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < 4000; ++i)
                ASSERT_NEAR ((*asset)[c][i], written[c][i], 1e-6) << (int)kind;
    }
}

TEST (AudioAssets, OneSecondAt44100AskedAt48000IsAlignedAndFortyEightThousandLong)
{
    const auto asset = loadAudioChannels (fileBytes (Kind::wav, 44100, {sine (1000, 44100, 44100)}), 48000);
    ASSERT_NE (asset, nullptr);
    ASSERT_EQ ((*asset)[0].size(), 48000u);
    // The filter delay is (58867 - 1) / 2 / 147 = 200.2245 output samples; 200 are removed.
    const double left = (58867 - 1) / 2.0 / 147.0 - 200.0;
    // The first and last 1000 samples are left out, because there the filter reaches beyond the
    // ends of the tone. What remains of the delay, about 0.2245 samples, is put into the reference
    // sine, so the check covers timing as well as level.
    double worst = 0.0;
    for (int t = 1000; t < 47000; ++t)
        worst = std::max (worst, std::fabs ((*asset)[0][(std::size_t)t] -
                                            0.5 * std::sin (2.0 * pi * 1000.0 * (t - left) / 48000.0)));
    EXPECT_LT (worst, 1e-3);
}

TEST (AudioAssets, NearlyEqualRatesCopyTheSamples)
{
    const AudioChannels written{sine (300, 44100, 2000)};
    // Rates 0.3 Hz apart count as the same. JUCE writes 32-bit WAV as floating point, so the
    // samples can be compared for exact equality, which any resampling would break.
    const auto asset = loadAudioChannels (fileBytes (Kind::wav, 44100, written, 32), 44100.3);
    ASSERT_NE (asset, nullptr);
    EXPECT_EQ ((*asset)[0], written[0]);
}

TEST (AudioAssets, OnlyTwentySecondsAndFourChannelsAreUsed)
{
    // 30000 samples at 1000 Hz last 30 s, of which 20 s or 20000 samples are kept.
    const auto thirty =
        loadAudioChannels (fileBytes (Kind::wav, 1000, {std::vector<float> (30000, 0.1f)}), 1000);
    ASSERT_NE (thirty, nullptr);
    EXPECT_EQ ((*thirty)[0].size(), 20000u);

    // Each channel has its own level, 0.1 to 0.6, so finding 0.4 in the last one kept shows that
    // the first four survive in order.
    AudioChannels six;
    for (int c = 0; c < 6; ++c)
        six.push_back (std::vector<float> (100, 0.1f * (float)(c + 1)));
    const auto asset = loadAudioChannels (fileBytes (Kind::wav, 8000, six), 8000);
    ASSERT_NE (asset, nullptr);
    ASSERT_EQ (asset->size(), 4u);
    EXPECT_NEAR ((*asset)[3][50], 0.4f, 1e-6);
}

// A few kilobytes of FLAC may claim 20 s at a high rate: the decode and conversion of a forged
// header once ran for half a minute. A compressed file yields at most 64 samples per byte of it.
TEST (AssetStore, ACompressedFileDecodesNoMoreThanItsSizeBounds)
{
    const auto bytes = fileBytes (Kind::flac, 48000, {std::vector<float> (48000 * 20, 0.0f)}, 16);
    // The whole 960,000 frames would need 15,000 bytes at 64 frames each. The file has to be
    // smaller than that, or the limit would not shorten anything.
    ASSERT_LT (bytes.getSize(), 48000u * 20u / 64u) << "silence compresses far below the bound";
    drums::AssetStore store;
    const auto id = store.add ("ir", "ir.flac", bytes);
    for (const double rate : {48000.0, 44100.0})
    {
        const auto asset = store.asset (id, rate);
        ASSERT_NE (asset, nullptr);
        // The limit counts frames of the file, so it is scaled to the playback rate. The extra
        // sample in the check below allows for rounding of the converted length.
        const auto bound = (double)bytes.getSize() * 64.0 * rate / 48000.0;
        EXPECT_GT (asset->channels[0].size(), 0u);
        EXPECT_LE ((double)asset->channels[0].size(), bound + 1.0) << rate;
    }
}

TEST (AudioAssets, UnreadableBytesAndUnsafeHeaderRatesAreRefused)
{
    juce::MemoryBlock text ("not audio at all", 16);
    EXPECT_EQ (readerForAudioBytes (text), nullptr);
    EXPECT_EQ (loadAudioChannels (text, 48000), nullptr);

    // The rate field of the WAV "fmt " chunk (12 bytes after its tag) and its byte rate rewritten.
    for (std::uint32_t rate : {999u, 768001u, 0u})
    {
        auto bytes = fileBytes (Kind::wav, 8000, {std::vector<float> (100, 0.1f)}, 16);
        auto* header = static_cast<std::uint8_t*> (bytes.getData());
        const char tag[] = "fmt ";
        // tag + 4 leaves out the terminating zero of the string. If the tag is not found, the
        // offset equals the file size and the assertion below stops the test before anything is
        // written outside the block.
        const auto fmt = std::search (header, header + bytes.getSize(), tag, tag + 4) - header;
        ASSERT_LT (fmt + 20, (long)bytes.getSize());
        // Mono at 16 bits takes two bytes per frame, so the byte rate is kept in step with the
        // forged rate.
        const std::uint32_t byteRate = rate * 2;
        for (int b = 0; b < 4; ++b)
        {
            // WAV fields are little-endian: b = 0 writes the lowest byte.
            header[fmt + 12 + b] = (std::uint8_t) (rate >> (8 * b));
            header[fmt + 16 + b] = (std::uint8_t) (byteRate >> (8 * b));
        }
        EXPECT_EQ (readerForAudioBytes (bytes), nullptr) << rate;
    }
}

// A WAV "data" chunk size or an AIFF frame count rewritten to claim ten million frames: the decode
// gives the 1000 frames the bytes hold, not 20 s of silence after them.
TEST (AudioAssets, AHeaderClaimingMoreFramesThanTheBytesHoldDecodesWhatIsStored)
{
    const std::vector<float> stored (1000, 0.25f);
    const std::uint32_t claimed = 10000000u;
    for (const Kind kind : {Kind::wav, Kind::aiff})
    {
        auto bytes = fileBytes (kind, 8000, {stored}, 16);
        auto* header = static_cast<std::uint8_t*> (bytes.getData());
        const bool wav = kind == Kind::wav;
        const char* tag = wav ? "data" : "COMM";
        const auto at = std::search (header, header + bytes.getSize(), tag, tag + 4) - header;
        ASSERT_LT (at + 14, (long)bytes.getSize());
        // The WAV field directly follows the tag and counts bytes, so ten million mono 16-bit
        // frames are written as 20,000,000. In the AIFF chunk the tag, the chunk size and the
        // channel count take 4 + 4 + 2 bytes, which puts the frame count at offset 10.
        for (int b = 0; b < 4; ++b)
        {
            if (wav)
                header[at + 4 + b] = (std::uint8_t) ((claimed * 2u) >> (8 * b)); // little-endian bytes
            else
                header[at + 10 + b] = (std::uint8_t) (claimed >> (8 * (3 - b))); // big-endian frames
        }
        const auto reader = readerForAudioBytes (bytes);
        ASSERT_NE (reader, nullptr) << wav;
        // At two bytes per frame the whole file could hold at most half its size in frames,
        // whatever the header says.
        EXPECT_LE (reader->lengthInSamples, (juce::int64)bytes.getSize() / 2) << wav;
        const auto asset = loadAudioChannels (bytes, 8000);
        ASSERT_NE (asset, nullptr) << wav;
        ASSERT_EQ (asset->size(), 1u);
        ASSERT_GE ((*asset)[0].size(), stored.size()) << wav;
        // The length is bounded by bytes, not by the true frame count, so a few frames beyond the
        // 1000 stored are tolerated.
        EXPECT_LT ((*asset)[0].size(), 1100u) << wav;
        for (std::size_t i = 0; i < stored.size(); ++i)
            ASSERT_NEAR ((*asset)[0][i], 0.25f, 1e-4) << wav << " frame " << i;
    }
}

// A six-channel file (written in the extensible WAV form) whose format chunk is rewritten to
// declare 65 or 200 channels is refused before it is parsed; 64 channels still make a reader.
TEST (AudioAssets, ExtensibleWavHeadersOfMoreThanSixtyFourChannelsAreRefused)
{
    AudioChannels six;
    for (int c = 0; c < 6; ++c)
        six.push_back (std::vector<float> (600, 0.1f));
    // 64 is the largest count accepted and 65 the first one refused. 200 still fits the low byte
    // of the field.
    for (const std::uint16_t channels : {64, 65, 200})
    {
        auto bytes = fileBytes (Kind::wav, 8000, six, 16);
        auto* header = static_cast<std::uint8_t*> (bytes.getData());
        const char tag[] = "fmt ";
        const auto fmt = std::search (header, header + bytes.getSize(), tag, tag + 4) - header;
        ASSERT_LT (fmt + 12, (long)bytes.getSize());
        // 0xfffe is the format tag of the extensible form. Checking it makes sure that the file
        // under test really has that kind of header.
        ASSERT_EQ (header[fmt + 8] | header[fmt + 9] << 8, 0xfffe);
        // Only the channel count is rewritten. The other fields still describe six channels.
        header[fmt + 10] = (std::uint8_t)channels;
        header[fmt + 11] = (std::uint8_t) (channels >> 8);
        const auto reader = readerForAudioBytes (bytes);
        if (channels <= 64)
        {
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->numChannels, channels);
        }
        else
        {
            EXPECT_EQ (reader, nullptr) << channels;
            EXPECT_EQ (loadAudioChannels (bytes, 8000), nullptr) << channels;
        }
    }
}

// A 14 kB stereo AIFF whose header says 32,536 bits per sample made JUCE's reader read no frame
// per pass, for ever, on the message thread of a session that embedded it. Frames larger than
// JUCE's read buffer, and sample sizes its readers do not read, are refused.
TEST (AssetStore, HeadersWhoseFramesJucesReadersCannotReadGiveNoAsset)
{
    struct Case
    {
        const char* what;
        Kind kind;
        int channels;
        const char* tag;
        int offset; // of the 16-bit field in the chunk, counted from its tag
        std::uint16_t value;
    };
    // The offsets include the 8 bytes of tag and chunk size. In COMM the sample size follows a
    // 2-byte channel count and a 4-byte frame count, hence 14. In "fmt " the channel count is at
    // 10 and the bits per sample at 22.
    const Case cases[] = { { "AIFF of 32,536 bits", Kind::aiff, 2, "COMM", 14, 32536 },
                           { "AIFF of 12 bits", Kind::aiff, 2, "COMM", 14, 12 },
                           { "WAV of 3,000 channels", Kind::wav, 1, "fmt ", 10, 3000 },
                           { "WAV of 12 bits", Kind::wav, 1, "fmt ", 22, 12 } };
    for (const auto& c : cases)
    {
        auto bytes = fileBytes (c.kind, 44100, AudioChannels ((std::size_t)c.channels, std::vector<float> (3500, 0.1f)), 16);
        auto* header = static_cast<std::uint8_t*> (bytes.getData());
        const auto at = std::search (header, header + bytes.getSize(), c.tag, c.tag + 4) - header;
        ASSERT_LT (at + c.offset + 2, (long)bytes.getSize()) << c.what;
        // AIFF stores the high byte first and WAV the low byte first. 32536 is 0x7f18 and goes in
        // as 7f 18, while 3000 is 0x0bb8 and goes in as b8 0b.
        const bool bigEndian = c.kind == Kind::aiff;
        header[at + c.offset] = (std::uint8_t) (bigEndian ? c.value >> 8 : c.value);
        header[at + c.offset + 1] = (std::uint8_t) (bigEndian ? c.value : c.value >> 8);

        drums::AssetStore store;
        const auto id = store.add ("ir", "ir.aif", bytes);
        // Asked at two rates, with and without a need for conversion. The second call also shows
        // that an earlier refusal does not change the answer.
        EXPECT_EQ (store.asset (id, 48000.0), nullptr) << c.what;
        EXPECT_EQ (store.asset (id, 44100.0), nullptr) << c.what;
    }
}

TEST (AudioAssets, ARatePairTheConverterRefusesGivesEmptyChannels)
{
    const auto asset =
        loadAudioChannels (fileBytes (Kind::wav, 44101, {std::vector<float> (500, 0.1f)}), 48000);
    // The result is not null and still has its channel, but that channel has no samples. Callers
    // therefore have to check for empty channels as well as for null.
    ASSERT_NE (asset, nullptr);
    ASSERT_EQ (asset->size(), 1u);
    EXPECT_TRUE ((*asset)[0].empty());
}

TEST (AssetStore, SharesOneDecodePerIdAndRate)
{
    drums::AssetStore store;
    const auto bytes = fileBytes (Kind::wav, 48000, {sine (500, 48000, 4800)});
    const auto id = store.add ("0123456789abcdef-" + std::to_string (bytes.getSize()), "room.wav", bytes);
    // Adding the same bytes under the same id returns the existing entry, which keeps its first
    // name.
    EXPECT_EQ (store.add (id, "again.wav", bytes), id);
    EXPECT_EQ (store.entry (id)->name, "room.wav");

    const auto first = store.asset (id, 44100), second = store.asset (id, 44100);
    ASSERT_NE (first, nullptr);
    // Compares pointers, not contents: the second request has to return the very same decode.
    EXPECT_EQ (first, second);
    EXPECT_EQ (store.cachedCount(), 1u);
    const auto faster = store.asset (id, 96000);
    ASSERT_NE (faster, nullptr);
    EXPECT_NE (faster, first);
    EXPECT_EQ (store.cachedCount(), 2u);
    // Decoding at another rate does not push out the earlier one.
    EXPECT_EQ (store.asset (id, 44100), first);
    // 4800 frames at 48 kHz are 4410 at 44.1 kHz and 9600 at 96 kHz.
    EXPECT_EQ (first->channels[0].size(), 4410u);
    EXPECT_EQ (faster->channels[0].size(), 9600u);
    EXPECT_EQ (store.asset ("missing", 44100), nullptr);
}

TEST (AssetStore, DifferentBytesUnderATakenIdGetANumberedId)
{
    drums::AssetStore store;
    const auto a = fileBytes (Kind::wav, 8000, {std::vector<float> (10, 0.1f)});
    const auto b = fileBytes (Kind::wav, 8000, {std::vector<float> (10, 0.2f)});
    const auto c = fileBytes (Kind::wav, 8000, {std::vector<float> (10, 0.3f)});
    // The returned id is the one to use from then on, since it may differ from the one asked for.
    EXPECT_EQ (store.add ("x", "a.wav", a), "x");
    EXPECT_EQ (store.add ("x", "b.wav", b), "x-2");
    EXPECT_EQ (store.add ("x", "c.wav", c), "x-3");
    // Known bytes are found again under their numbered id, so repeated adds do not go on to "x-4".
    EXPECT_EQ (store.add ("x", "b.wav", b), "x-2");
    EXPECT_EQ (store.entry ("x")->data, a);
}

TEST (AssetStore, BytesThatDoNotDecodeLeaveNoCachedAsset)
{
    drums::AssetStore store;
    store.add ("junk", "junk.wav", juce::MemoryBlock ("RIFF....WAVEjunk", 16));
    EXPECT_EQ (store.asset ("junk", 48000), nullptr);
    // A failed decode takes no place in the cache, and asking again gives null once more.
    EXPECT_EQ (store.cachedCount(), 0u);
    EXPECT_EQ (store.asset ("junk", 48000), nullptr);
}

TEST (AudioAssets, FourChannelFileFeedsATrueStereoReverb)
{
    AudioChannels response;
    // A different seed for each channel, so that mixed-up paths can't cancel out or go unnoticed.
    for (int c = 0; c < 4; ++c)
        response.push_back (test::decayingNoise (2500, (std::uint32_t) (40 + c)));
    drums::AssetStore store;
    const auto id = store.add ("ir", "hall.wav", fileBytes (Kind::wav, 48000, response, 32));
    const auto asset = store.asset (id, 48000);
    ASSERT_NE (asset, nullptr);

    IrReverb reverb;
    reverb.prepare (48000, 512, 2);
    reverb.setAsset (*asset);
    const int n = 6000;
    auto left = test::noise (n, 1), right = test::noise (n, 2);
    // 2000 samples of input and a response of 2500 end by sample 4499, so the 6000 samples contain
    // the whole tail.
    std::fill (left.begin() + 2000, left.end(), 0.0f);
    std::fill (right.begin() + 2000, right.end(), 0.0f);
    auto outL = left, outR = right;
    // Blocks of 512 as prepared, with a last one of 368, so the result must not depend on full
    // blocks.
    for (int offset = 0; offset < n; offset += 512)
    {
        float* channels[] = {outL.data() + offset, outR.data() + offset};
        reverb.process (channels, 2, std::min (512, n - offset));
    }

    // Finds the energy of the loudest channel. All four are then scaled by the same factor, which
    // brings that channel's root of summed squares to 0.25 and keeps the balance between the
    // channels.
    double loudest = 0.0;
    for (const auto& c : response)
    {
        double e = 0.0;
        for (float v : c)
            e += (double)v * v;
        loudest = std::max (loudest, e);
    }
    AudioChannels h = response;
    for (auto& c : h)
        for (auto& v : c)
            v = (float)(v * 0.25 / std::sqrt (loudest));
    // The sum of absolute values bounds how far the two responses can raise a full-scale input, so
    // the tolerance grows with the possible output level.
    const auto l1 = test::l1Norm (h[0]) + test::l1Norm (h[2]);
    // Channel order of the file: 0 is left to left, 1 left to right, 2 right to left and 3 right
    // to right. Each output is the sum of its two paths.
    auto expectL = test::directConvolution (left, h[0], n);
    auto expectR = test::directConvolution (left, h[1], n);
    const auto expectL2 = test::directConvolution (right, h[2], n),
               expectR2 = test::directConvolution (right, h[3], n);
    for (int i = 0; i < n; ++i)
    {
        expectL[(std::size_t)i] += expectL2[(std::size_t)i];
        expectR[(std::size_t)i] += expectR2[(std::size_t)i];
    }
    // Heard through the wet output's DC blocker.
    expectL = test::dcBlocked (expectL, 48000.0);
    expectR = test::dcBlocked (expectR, 48000.0);
    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR (outL[(std::size_t)i], expectL[(std::size_t)i], 2e-5 * l1) << i;
        ASSERT_NEAR (outR[(std::size_t)i], expectR[(std::size_t)i], 2e-5 * l1) << i;
    }
}
TEST (AudioAssets, AResponseAtAnotherRateIsConvertedBeforeConvolvingAndKeepsItsLevel)
{
    // A unit impulse at sample 100 of a 96 kHz response, played at 48 kHz: the reverb convolves
    // with the converted response, whose peak lands on sample 50.
    std::vector<float> impulse (960, 0.0f);
    impulse[100] = 1.0f;
    IrReverb converted;
    // Fully wet, because a dry impulse at sample 0 could otherwise be taken for the peak.
    converted.setParam (IrReverb::mix, 1.0f);
    converted.prepare (48000, 256, 2);
    // The second argument is the response's own rate. 100 / 96000 s is the same moment as 50 /
    // 48000 s.
    converted.setResponse ({impulse}, 96000);
    std::vector<float> b (2000, 0.0f);
    b[0] = 1.0f;
    auto br = b;
    float* cb[] = {b.data(), br.data()};
    converted.process (cb, 2, 2000);
    const auto peak = std::max_element (b.begin(), b.end()) - b.begin();
    EXPECT_EQ (peak, 50);

    // A 1 kHz tone, which both rates carry, comes out as loud as the response plays it at its own
    // rate: what the conversion leaves out above 24 kHz does not raise the rest.
    IrReverb native;
    native.setParam (IrReverb::mix, 1.0f);
    native.prepare (96000, 256, 2);
    // Given without a rate, the response is used as it stands at the rate of the prepared reverb.
    native.setResponse ({impulse});
    // Plays 0.2 s of the tone and returns the mean square of the second half in dB. The first half
    // is skipped so that the onset does not count: at 48 kHz, 4800 of 9600 samples are measured,
    // far more than the 10 ms response needs to settle.
    const auto toneLevel = [] (IrReverb& reverb, double rate)
    {
        const int n = (int)(0.2 * rate);
        std::vector<float> left ((std::size_t)n), right;
        for (int i = 0; i < n; ++i)
            left[(std::size_t)i] = (float)(0.5 * std::sin (2.0 * 3.141592653589793 * 1000.0 * i / rate));
        right = left;
        for (int offset = 0; offset < n; offset += 256)
        {
            float* channels[] = {left.data() + offset, right.data() + offset};
            reverb.process (channels, 2, std::min (256, n - offset));
        }
        double sum = 0.0;
        for (int i = n / 2; i < n; ++i)
            sum += (double)left[(std::size_t)i] * left[(std::size_t)i];
        return 10.0 * std::log10 (sum / (double)(n - n / 2));
    };
    // Clears what the impulse above left in the reverb, so that both measurements start from
    // silence.
    converted.reset();
    EXPECT_NEAR (toneLevel (converted, 48000.0), toneLevel (native, 96000.0), 0.1);
}
} // namespace
} // namespace halvek::fx
