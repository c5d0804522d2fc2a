// Reads a sound file of any format JUCE reads whole into a buffer: empty when it cannot.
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
} // namespace halvek::test
