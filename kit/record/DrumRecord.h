// The piece record: one playable instrument of a kit with its microphone stems, variants,
// articulations, alterations, velocity layers, round-robin takes and stem equaliser sets.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace halvek::sampler
{
enum class PieceRole : std::int32_t
{
    kick = 0,
    snare = 1,
    tom = 2,
    hihat = 3,
    ride = 4,
    cymbal = 5,
    trig = 6,
    user = 7,
    other = 8,
};

enum class EqBandType : std::int32_t
{
    bell = 0,
    lowShelf = 1,
    highShelf = 2,
    lowCut = 3, // a high-pass
    highCut = 4, // a low-pass
    notch = 5,
};

struct EqBand
{
    EqBandType type = EqBandType::bell;
    float hz = 1000.0f;
    float db = 0.0f;
    float q = 1.0f;
    bool on = false;
};

using EqBands = std::array<EqBand, 4>;

// Low cut at 40 Hz, bells at 250 and 2500 Hz, high shelf at 8 kHz, all off.
EqBands defaultEqBands();

struct Piece
{
    struct Stem
    {
        std::string id;
        std::string name;
        std::int32_t bus = 0; // index into the kit's buses
        bool stereo = false;
        std::int32_t fadeGroup = 0; // 1 for the "far" group
        float volumeDb = 0.0f;
        bool invert = false;
        float delayMs = 0.0f; // 0..10
        std::string role;
    };

    struct Envelope
    {
        float sustainDb = 0.0f;
        float releaseMs = -1.0f; // -1: the stem has no release time of its own
    };

    struct Robin
    {
        float trimDb = 0.0f;
        std::vector<std::string> files; // one path per stem, in stem order; empty: no file
        nlohmann::json generated; // stored verbatim; null when absent
        float pitch = 0.0f;
        bool skip = false;
    };

    struct Layer
    {
        std::int32_t low = 0;
        std::int32_t high = 0;
        float pitch = 0.0f;
        std::vector<Robin> robins;
    };

    struct Alteration
    {
        std::string id;
        std::vector<Layer> layers;
    };

    struct Articulation
    {
        std::string id;
        std::string name;
        std::vector<Alteration> alterations;
        std::map<std::string, std::string> tags;
    };

    struct Variant
    {
        std::string id;
        std::string name;
        std::map<std::string, std::string> tags;
        std::vector<Articulation> articulations;
        std::vector<Envelope> envelopes; // one per stem, in stem order
    };

    struct EqSet
    {
        std::vector<std::string> articulations; // always empty in set 0
        EqBands piece = defaultEqBands();
        std::map<std::string, EqBands> mics; // by stem id
    };

    Piece();

    std::string id;
    std::string name;
    std::string qualifiedId; // kit id, ".", piece id; empty when the kit has no id
    PieceRole role = PieceRole::other;
    std::string velocityCurve;
    float velocityVolume = 0.0f; // 0..1
    float trimDb = 0.0f;
    std::int32_t defaultVariant = -1;
    std::vector<Stem> stems;
    std::vector<Variant> variants;
    std::vector<EqSet> eq; // never empty: set 0 applies to every articulation not claimed later
};
} // namespace halvek::sampler
