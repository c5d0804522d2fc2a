// The trigger record: what a MIDI note fires (a hit, a flam, a choke, a hi-hat pedal switch or a
// stroke pattern), with its alteration cycle, layers, double kick, pedal ranges and roll.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace halvek::sampler
{
enum class TriggerKind : std::int32_t
{
    hit = 0,
    flam = 1,
    choke = 2,
    hihatCC = 3,
    strokes = 4,
};

struct Trigger
{
    struct AlterationCycle
    {
        std::string first;
        std::vector<std::string> then;
        float windowMs = 250.0f;
        std::string state; // empty: the trigger does not cycle
    };

    struct DoubleKick
    {
        std::int32_t other = -1; // index into the kit's pieces
        float windowMs = 0.0f;
    };

    struct LayerEntry
    {
        std::int32_t piece = -1; // index into the kit's pieces
        std::string articulation;
        std::string alteration;
    };

    struct Grace
    {
        std::string graceAlteration;
        std::string mainAlteration;
        std::int32_t graceVelocityOffset = 0;
        float delayMs = 0.0f;
    };

    struct PedalRange
    {
        std::int32_t low = 0;
        std::int32_t high = 0;
        std::int32_t trigger = -1; // index into the kit's triggers
    };

    struct Stroke
    {
        float offsetMs = 0.0f;
        float level = 1.0f;
        std::int32_t velocityOffset = 0;
        std::string hand;
    };

    struct Roll
    {
        bool enabled = false;
        float division = 8.0f;
        float perSecond = 16.0f;
        float weakHandDb = -1.5f;
        float timingJitterMs = 0.0f;
        float levelJitterDb = 0.0f;
        std::int32_t strengthCC = 1;
    };

    std::string id;
    std::string name;
    std::string velocityCurve;
    std::int32_t slot = -1;
    TriggerKind kind = TriggerKind::hit;
    std::int32_t piece = -1; // index into the kit's pieces; -1 for none
    std::string articulation;
    AlterationCycle alteration;
    std::vector<std::pair<std::string, float>> gainDb; // alteration name, level in dB
    DoubleKick doubleKick;
    std::vector<LayerEntry> layers;
    bool recordHistory = true;
    Grace grace;
    std::vector<PedalRange> ranges;
    std::vector<Stroke> strokes;
    Roll roll;
};
} // namespace halvek::sampler
