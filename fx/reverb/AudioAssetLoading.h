// Decoding of audio files kept as bytes (impulse responses of the reverb) at the playback rate:
// the reader over the bytes, the decode of at most 20 s and four channels, and the conversion to
// the playback rate. Off the audio thread; nothing here throws on bad data.
#pragma once

#include "fx/module/AudioAsset.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace halvek::fx
{
// Decoded samples at the playback rate, one vector per channel, all of one length. Immutable once
// made and shared by whoever uses it.
using AudioChannels = std::vector<std::vector<float>>;

// A reader over `bytes` (WAV, AIFF, FLAC or Ogg Vorbis), or null. The bytes are not copied and
// must outlive the reader. Refused: no rate, length or channel, and header rates outside
// 1 kHz … 768 kHz, so that a forged header cannot size the decode, extensible WAV headers of
// more than 64 channels, and WAV or AIFF headers whose sample size is not 8, 16, 24 or 32 bits or
// whose frame is larger than JUCE's readers read at once; the length of a WAV or AIFF file is at
// most the frames its bytes hold, whatever its header claims.
std::unique_ptr<juce::AudioFormatReader> readerForAudioBytes (const juce::MemoryBlock& bytes);

// The first 20 s of at most the first four channels, at `sampleRate`; null when the bytes do not
// decode. A compressed file (FLAC, Ogg Vorbis) gives at most 64 samples (over all its channels)
// per byte of it, so that a forged header cannot make the decode and conversion run for long. A
// rate pair the converter refuses gives the channels with no samples. A file of another rate
// gives its rate and its loudest used channel's energy there with the converted channels.
std::shared_ptr<const AudioAsset> loadAudioAsset (const juce::MemoryBlock& bytes, double sampleRate);
// The channels of loadAudioAsset.
std::shared_ptr<const AudioChannels> loadAudioChannels (const juce::MemoryBlock& bytes, double sampleRate);

// The first `used` channels of `source`, at `fileRate`, converted to `sampleRate` into
// `destination` (which has at least `used` vectors), time-aligned and as long as the source's
// duration at the new rate.
void resampleAsset (const juce::AudioBuffer<float>& source, int used, AudioChannels& destination,
                    double fileRate, double sampleRate);
} // namespace halvek::fx
