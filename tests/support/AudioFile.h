// Reads a sound file of any format JUCE reads whole into a buffer: empty when it cannot; and
// compares two renders sample for sample.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace halvek::test
{
inline juce::AudioBuffer<float> readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize ((int)reader->numChannels, (int)reader->lengthInSamples);
    reader->read (&audio, 0, (int)reader->lengthInSamples, 0, true, true);
    return audio;
}

// How many samples of the two renders differ; -1 when they differ in channels or length.
inline int differingSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return -1;
    int differing = 0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            differing += a.getSample (c, i) != b.getSample (c, i) ? 1 : 0;
    return differing;
}
} // namespace halvek::test
