// One piece variant ready to play: articulation, alteration, velocity layer and take, each take
// with one resolved sample per stem, its playback speed and its interpolation table.
#pragma once

#include "sampler/engine/SincTable.h"
#include "sampler/samples/SampleData.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvek::sampler
{
class NaturalPiece; // the natural-pitch preparation of kick, snare and tom pieces

struct TakeSample
{
    const SampleData* sample = nullptr; // null: the take has no usable file for this stem
    double speed = 1.0;
    const SincTable* table = nullptr; // null when speed is exactly 1
};

struct PreparedPiece
{
    using BandEnergies = std::array<float, 4>;

    struct SourceTake
    {
        float gain = 1.0f;
        std::vector<std::shared_ptr<SampleData>> files; // one per stem, null where missing
        std::uint8_t generated = 0;
        float pitchCents = 0.0f;
        std::uint8_t skip = 0;
    };

    struct SourceLayer
    {
        std::int32_t low = 1, high = 127;
        float pitch = 0.0f; // semitones
        std::vector<SourceTake> takes;
    };

    using SourceAlteration = std::vector<SourceLayer>;
    using SourceArticulation = std::vector<SourceAlteration>;

    struct Take
    {
        float gain = 1.0f;
        std::uint8_t generated = 0;
        std::uint8_t skip = 0;
        std::vector<TakeSample> samples; // one per stem
        BandEnergies bandEnergies {};
        std::vector<BandEnergies> channelBandEnergies;
        // Present only when loading is deferred: bit 0 set once the files are loaded and measured.
        std::unique_ptr<std::atomic<std::uint8_t>> ready;
        std::int32_t loadIndex = -1;
        const SourceTake* source = nullptr; // the shared samples behind `samples`

        bool isReady() const { return ready == nullptr || (ready->load (std::memory_order_acquire) & 1) != 0; }
    };

    struct Layer
    {
        std::int32_t low = 1, high = 127;
        std::vector<Take> takes;
    };

    struct Alteration
    {
        std::string id;
        std::int32_t robinGroup = -1;
        std::vector<Layer> layers;
    };

    struct Articulation
    {
        std::string id;
        std::vector<Alteration> alterations;
    };

    struct NaturalBuffer
    {
        std::vector<float> buffer;
        std::int32_t mark = 0;
    };

    std::int32_t pieceIndex = -1;
    std::int32_t variantIndex = -1;
    std::vector<SourceArticulation> samples; // owns the samples the tree below points at
    std::vector<std::unique_ptr<const SincTable>> sincTables;
    std::vector<Articulation> articulations;
    std::shared_ptr<NaturalPiece> natural;
    std::vector<NaturalBuffer> naturalBuffers;
    double fundamentalHz = 0.0;
    std::atomic<std::int32_t> useCount { 0 };

    // Every take in articulation, alteration, layer and take order.
    template <typename Visit>
    void forEachTake (Visit&& visit)
    {
        for (auto& articulation : articulations)
            for (auto& alteration : articulation.alterations)
                for (auto& layer : alteration.layers)
                    for (auto& take : layer.takes)
                        visit (take);
    }
};
} // namespace halvek::sampler
