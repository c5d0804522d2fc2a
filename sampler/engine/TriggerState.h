// What the MIDI and trigger logic of the audio thread needs beside the kit record: performance
// settings, the velocity map and curves, alternation and double-kick trackers, humanizers, the
// note table, the pedal table, stroke lists and rolls.
#pragma once

#include "kit/record/KitDescription.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace halvek::sampler
{
struct TriggerState
{
    using Table = std::array<std::int32_t, 128>;
    using Stroke = Trigger::Stroke;

    struct Humanizer
    {
        double fastSeconds = 0.09;
        double slowSeconds = 0.21;
        float weakHitDb = 1.5f;
        float levelSigmaDb = 0.4f;
        std::mt19937 random;
        double lastSeconds = 0.0;
        std::int32_t lastWasWeak = 0;
        std::uint8_t hasLast = 0;

        explicit Humanizer (std::uint32_t seed) : random (seed) {}
    };

    // A held repeat of a roll trigger; the trigger logic fills and advances it.
    struct Roll
    {
        std::int32_t trigger = -1;
        std::int32_t note = -1;
        std::int64_t nextDue = 0;
        std::int32_t velocity = 0;
        std::int32_t hand = 0;
        std::int32_t count = 0; // hits emitted so far
    };

    struct StateTracker
    {
        std::int64_t lastDue = -(std::int64_t (1) << 62);
        std::int32_t position = -1;
    };

    struct DoubleKickTracker
    {
        std::int64_t lastDue = -(std::int64_t (1) << 62);
        std::uint8_t toggle = 0;
    };

    // Performance settings, rewritten by the engine settings step every block.
    std::atomic<std::uint8_t> alternate { 1 };
    std::atomic<std::uint8_t> doubleKick { 0 };
    std::atomic<std::int32_t> pedalController { 4 };
    std::atomic<std::uint8_t> pedalInvert { 0 };
    std::atomic<std::uint8_t> humanize { 0 };
    std::atomic<std::uint8_t> aftertouch { 1 };
    std::atomic<std::int32_t> pedalCurve { 0 };
    std::atomic<float> doubleKickMs { -1.0f };
    std::atomic<float> tempo { 0.0f };

    const KitDescription* kit = nullptr;
    double sampleRate = 48000.0;
    Table velocityMap {};
    std::vector<std::string> curveNames;
    std::vector<std::string> stateNames;
    std::vector<Table> curves;
    std::vector<std::int32_t> curveOfTrigger;
    std::vector<std::int32_t> stateOfTrigger;
    std::vector<StateTracker> stateTrackers;
    std::vector<DoubleKickTracker> doubleKickTrackers;
    std::vector<Humanizer> humanizers;
    Table noteTrigger {};
    std::int32_t selectedMapping = -1;
    std::int32_t pedalTableCurve = 0;
    Table pedalTable {};
    std::int32_t pedalPosition = 0;
    // A copy of pedalPosition for readers on other threads (the skin's pedal readout).
    std::atomic<std::int32_t> pedalShown { 0 };
    // The user's level trim of each trigger in dB, rewritten by the message thread while the
    // audio thread reads it (sized once at construction).
    std::vector<std::atomic<float>> triggerTrimDb;
    std::vector<std::vector<Stroke>> strokeLists;
    std::vector<Roll> rolls;
    std::uint32_t randomState = 12345;

    // Index of the name, appended with an identity curve when new.
    int internCurve (const std::string& name);
    // Index of the name, appended when new.
    int internState (const std::string& name);
};

// The kit-wide velocity map for a kit's "velocityMid": 1 -> 1, 64 -> mid, 127 -> 127, power law.
TriggerState::Table velocityMapFor (int velocityMid);
} // namespace halvek::sampler
