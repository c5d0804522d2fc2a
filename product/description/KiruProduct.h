// The description of "Kiru Vazez" that its processor hands to the generic drum processor.
#pragma once

#include "processor/product/DrumProduct.h"

#include <juce_core/juce_core.h>

namespace kiru
{
inline constexpr const char* productName = "Kiru Vazez";
inline constexpr const char* makerName = "Halvek";
inline constexpr const char* productVersion = "1.2.1";
// The content version of the kits this build plays.
inline constexpr int contentVersion = 26;

// Builds the description. The first call in a process also resolves the data folders and runs
// the one-time migration of older folders. Message thread.
halvek::drums::DrumProduct buildProduct();

// The product's natural-pitch defaults per piece (kick, snare and tom profiles).
std::optional<float> pitchDefaults (const halvek::sampler::Piece& piece, double fundamentalHz,
                                    halvek::drums::mixer::What what);

// The news service's address for this product and version.
juce::URL newsFeedUrl();

// The default kits folder: <shared data>/Kits.
juce::File defaultKitsFolder();
} // namespace kiru
