// The channel equaliser's sound is the one its sections make at 48 kHz, where its tables were fitted.
// At another rate a section given the same targets would answer otherwise near the top of the band
// (the matched design follows the analog prototype, which the 48 kHz section cannot reach above
// its Nyquist): this finds the targets that make the section at the other rate answer as the
// 48 kHz section does. Any thread; allocates nothing.
#pragma once

#include <cstdint>

namespace halvek::fx
{
struct SectionSettings
{
    double frequencyHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.7071;

    bool operator== (const SectionSettings&) const = default;
};

// The settings of a matched section (MatchedSection::Type) at `sampleRate` whose bell peaks at the
// frequency and level of the 48 kHz bell and is as wide below its peak, whose low-pass is 3 dB
// down where the 48 kHz one is, or whose shelf follows the 48 kHz shelf's response across the
// audible band (ShelfMatch.h). The given settings at 48 kHz, or where the features cannot be found.
SectionSettings settingsAnsweringAs48k (std::int32_t type, const SectionSettings& at48k,
                                        double sampleRate) noexcept;
} // namespace halvek::fx
