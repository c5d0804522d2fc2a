// Every mixer value of one engine, indexed by bus, return, piece and stem, with the kit's fixed
// stem routing. The mixer host writes it under `writers` and `sequence`; the audio thread reads it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace halvek::sampler
{
struct MixState
{
    template <typename T>
    using Values = std::vector<std::atomic<T>>; // sized once; elements are single-word atomics

    struct Envelope
    {
        std::atomic<float> attackMs { 0.0f }, holdMs { 10000.0f }, decayMs { 10000.0f }, sustain { 0.0f },
            releaseMs { 100.0f };
        std::atomic<std::uint8_t> on { 1 };
    };

    struct PitchSetup
    {
        std::atomic<std::uint64_t> sequence { 0 }; // odd while the setup is being written
        std::atomic<std::uint8_t> natural { 0 };   // the piece plays with the natural pitch method
        std::atomic<std::uint8_t> pitchMode { 0 };
        std::atomic<float> pitchSplitHz { 0 }, pitchAttackLow { 0 }, pitchAttackHigh { 0 }, pitchTailHigh { 0 },
            pitchLength { 0 }, pitchHoldMs { 0 }, pitchRampMs { 0 }, pitchF0Hz { 0 };
        std::atomic<std::uint8_t> pitchSplices { 0 };
    };

    static constexpr float silentDb = -std::numeric_limits<float>::infinity();
    static constexpr float maxStemDelayMs = 10.0f;

    // A stem delay in whole frames at `rate`: the nearest frame to the delay limited to 0..10 ms
    // (a value that is not finite counts as none).
    static std::int32_t stemDelayFrames (float ms, double rate) noexcept
    {
        if (!(ms > 0.0f) || !(rate > 0.0))
            return 0;
        return (std::int32_t)std::lround ((double)std::min (ms, maxStemDelayMs) * 0.001 * rate);
    }

    std::vector<std::string> pieceIds;
    std::vector<std::string> busIds;
    std::vector<bool> busStereo;
    std::vector<std::vector<std::string>> stemIds;
    std::vector<std::uint64_t> firstStem;
    std::vector<std::int32_t> stemBus;
    // Polarity and delay of each stem (the kit's own combined with the user's tweaks, delay 0..10 ms),
    // rewritten while the audio thread plays: each entry is one atomic word.
    Values<std::uint8_t> stemInvert;
    Values<float> stemDelayMs;
    Values<float> stemLevelDb;
    std::vector<float> stemVolumeDb;
    Values<float> pieceLevelDb;
    Values<float> busVolumeDb;
    Values<float> busPan;
    Values<float> busWidth;
    Values<float> busSendDb; // bus x R + return
    Values<float> returnLevelDb;
    Values<float> pieceSendDb; // piece x R + return
    Values<std::uint8_t> pieceMute;
    Values<std::uint8_t> piecePhase;
    std::uint64_t returnCount = 0;
    std::vector<Envelope> stemEnvelope;
    Values<float> piecePitch;
    std::vector<PitchSetup> piecePitchSetup;
    std::atomic<std::uint8_t> naturalPitchOn { 0 };
    std::atomic<std::int32_t> naturalPitchSetting { 0 };
    Values<std::uint8_t> busMute;
    Values<std::uint8_t> busSolo;
    Values<std::uint8_t> busToMaster;
    Values<std::uint8_t> busSendPre; // bus x R + return
    Values<std::uint8_t> returnToMaster;
    std::atomic<std::int32_t> soloedBuses { 0 };
    std::uint64_t stemCount = 0;
    Values<float> stemTrimDb;
    Values<std::uint8_t> stemMute;
    Values<std::uint8_t> stemSolo;
    Values<std::int32_t> soloedStems; // per piece
    std::atomic<float> masterDb { 0.0f };
    std::atomic<std::int32_t> writers { 0 };
    std::atomic<std::int32_t> sequence { 0 }; // odd while a publication is in progress
    std::atomic<std::uint8_t> changed { 0 };

    // A publication: the first writer makes `sequence` odd, the last makes it even again.
    void beginWrite() noexcept;
    void endWrite() noexcept;
};
} // namespace halvek::sampler
