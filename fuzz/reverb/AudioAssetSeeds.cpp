// Writes the seed corpus of the audio-asset fuzzer: short files in each readable format, at 48 kHz
// (copied) and 96 kHz (converted), mono to four channels. Usage: audio_asset_seeds FOLDER
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: audio_asset_seeds FOLDER\n");
        return 2;
    }
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    folder.createDirectory();
    struct Seed
    {
        // Each entry owns its format object, which makes Seed move-only; the loop below therefore
        // takes the entries by reference.
        std::unique_ptr<juce::AudioFormat> format;
        const char* name;
        double rate;
        int channels;
        int bits;
    };
    Seed seeds[] = {
        {std::make_unique<juce::WavAudioFormat>(), "mono48.wav", 48000, 1, 16},
        {std::make_unique<juce::WavAudioFormat>(), "quad96.wav", 96000, 4, 24},
        {std::make_unique<juce::AiffAudioFormat>(), "stereo48.aiff", 48000, 2, 16},
        {std::make_unique<juce::FlacAudioFormat>(), "stereo96.flac", 96000, 2, 16},
        {std::make_unique<juce::OggVorbisAudioFormat>(), "stereo48.ogg", 48000, 2, 16},
    };
    for (auto& seed : seeds)
    {
        // Far below the 2048 samples above which the fuzzer keeps a file's own rate, so these
        // seeds are decoded at 48000: the 96 kHz ones go through the conversion.
        const int frames = 300;
        std::vector<std::vector<float>> channels ((std::size_t)seed.channels, std::vector<float> (frames));
        std::vector<const float*> pointers;
        for (int c = 0; c < seed.channels; ++c)
        {
            // The amplitude stays below 0.5, so nothing clips, and decays to about 0.003 by the
            // last frame. Channel c has c + 1 times the base frequency, so no two channels are
            // alike.
            for (int i = 0; i < frames; ++i)
                channels[(std::size_t)c][(std::size_t)i] =
                    (float)(0.5 * std::exp (-i / 60.0) * std::sin (0.1 * (c + 1) * i));
            pointers.push_back (channels[(std::size_t)c].data());
        }
        // JUCE's writers take a channel list that ends in a null pointer.
        pointers.push_back (nullptr);
        const auto file = folder.getChildFile (seed.name);
        // FileOutputStream appends to an existing file, so an old seed has to go first.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        std::unique_ptr<juce::AudioFormatWriter> writer (seed.format->createWriterFor (
            stream.get(), seed.rate, (unsigned int)seed.channels, seed.bits, {}, 0));
        if (writer == nullptr)
        {
            std::fprintf (stderr, "%s: cannot be written\n", seed.name);
            return 1;
        }
        // The writer owns the stream once it has been created. Releasing only after the null check
        // lets the unique_ptr still free the stream on failure. The writer is destroyed at the end
        // of each pass, which completes and closes the file.
        stream.release();
        writer->writeFromFloatArrays (pointers.data(), seed.channels, frames);
    }
    return 0;
}
