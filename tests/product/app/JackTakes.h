// The audio the program plays into JACK, recorded by jack_rec from the test's private server
// (tests/support/JackServer.h) into a WAV file read back here; and the onsets and peak of a
// recorded channel.
#pragma once

#include "tests/support/JackClients.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace halvek::test
{
// The ports' audio over whole `seconds` (jack_rec takes no fraction), recorded by jack_rec into the
// file: one vector per port. jack_rec's ring buffer holds the whole take, so that its writer thread
// stalled on a busy machine loses nothing; a take that failed or lost frames all the same (jack_rec
// counts them as overruns) is recorded again, three times in all.
inline std::vector<std::vector<float>> recordPorts (const juce::StringArray& ports, int seconds,
                                                    const juce::File& file)
{
    juce::StringArray command{"jack_rec",
                              "-f",
                              file.getFullPathName(),
                              "-d",
                              juce::String (seconds),
                              "-b",
                              "16",
                              "-B",
                              juce::String ((seconds + 1) * 96000)};
    command.addArray (ports);
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        file.deleteFile();
        const auto take =
            runJack (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, seconds + 20);
        if (take.ok && file.existsAsFile() && !take.output.contains ("overrun"))
            break;
    }
    std::vector<std::vector<float>> channels;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return channels;
    juce::AudioBuffer<float> buffer ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&buffer, 0, (int)reader->lengthInSamples, 0, true, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    return channels;
}

// The first frame at which the channel's level passes the threshold after at least `quiet` silent
// frames, for every such onset (a sound the recording starts in the middle of is none).
inline std::vector<int> onsets (const std::vector<float>& channel, float threshold = 0.005f, int quiet = 4800)
{
    std::vector<int> found;
    int silent = 0;
    for (int i = 0; i < (int)channel.size(); ++i)
    {
        if (std::abs (channel[(std::size_t)i]) > threshold)
        {
            if (silent >= quiet)
                found.push_back (i);
            silent = 0;
        }
        else
            ++silent;
    }
    return found;
}

inline float peakOf (const std::vector<float>& channel)
{
    float peak = 0.0f;
    for (const auto v : channel)
        peak = std::max (peak, std::abs (v));
    return peak;
}
} // namespace halvek::test
