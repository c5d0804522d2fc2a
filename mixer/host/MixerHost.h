// The mixer side of one instrument instance: watches the "mix", "solo" and "outputs" settings,
// keeps their parsed form, evaluates every mixer parameter and publishes the whole mixer into the
// playing kit's engine. Edits write the settings (one undo step each); the settings' change
// callbacks bring the members up to date and republish. Message thread only, except the output
// numbers, which the render reads.
#pragma once

#include "core/state/Field.h"
#include "host/kits/LoadedKit.h"
#include "host/kits/PlayingKit.h"
#include "mixer/mix/MixSettings.h"
#include "params/ids/MixerIds.h"
#include "params/stateids/MixerValueStore.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace halvek::drums
{
class InsertHost;
class Tweaks;
} // namespace halvek::drums

namespace halvek::drums::mixer
{
// The settings the mixer host reads and writes, taken from the instrument's state by its owner.
struct MixerFields
{
    State& state;
    Field<juce::String>& mix;
    Field<juce::String>& solo;
    Field<juce::String>& outputs;
    Field<juce::String>& mixLegacy;
    Field<juce::String>& inserts;
    Field<juce::String>& otherMixes;
};

// The natural-pitch settings of one piece as publication computes them.
struct NaturalPitchSetup
{
    bool natural = false;
    float splitHz = 1000.0f, attackLow = 0.5f, attackHigh = 0.5f, tailHigh = 0.5f, length = 0.5f;
    float holdMs = 3.0f, rampMs = 6.0f, f0Hz = 0.0f;
    bool splices = true;
};

// The fundamental in Hz the engine measured for the kit's piece when it was prepared; 0 when none.
double measuredFundamental (const LoadedKit& kit, int piece);

// The value of a per-setup parameter the mix does not hold: the kit bus's pan (negated) or the
// kit return's level, else the kind's default. `kit` may be null.
float kitDefault (const ParameterAddress& address, const sampler::KitDescription* kit);

class MixerHost : public MixerValueStore
{
public:
    // Every channel the engine can render: buses and returns together stay below this.
    static constexpr int maxChannels = 128;

    // Installs the change callbacks of "mix", "solo" and "outputs" and reads them once.
    MixerHost (MixerFields fields, PlayingKit& kitHost);
    ~MixerHost() override = default;
    MixerHost (const MixerHost&) = delete;
    MixerHost& operator= (const MixerHost&) = delete;

    // Links the insert host and the tweaks: their texts and microphone levels live in the mix.
    void attach (InsertHost& inserts, Tweaks* kitTweaks = nullptr);

    // The change callbacks: each re-reads its setting and republishes.
    void readMix();
    void readSolo();
    void readOutputs();
    // The change callback of "mixLegacy" and "inserts": moves old mixes into the current settings.
    void convertLegacyMix();

    // Publishes to the playing kit, when one plays.
    void republish();
    // Writes every mixer input of the kit's engine and the host's output numbers. Also called with
    // a kit that is not published yet (the kit host's before-publish hook).
    void publish (const LoadedKit& kit);

    // The effective value of a mixer parameter: routing, solo membership, the stored mix value or
    // the kit's and the kind's defaults. `kit` may be null.
    float value (const ParameterAddress& address, const sampler::KitDescription* kit) const override;
    // Copies one piece's pitch settings into the playing kit's engine: its pitch-setup slot under
    // the slot's sequence word, then its pitch. Nothing without a kit or for a piece it lacks.
    void republishPiecePitch (int piece);
    // Clears the piece's stored natural-pitch fundamental (one "Pitch" undo step) when it holds
    // one. Nothing without a kit or for a piece it lacks.
    void resetPiecePitchF0 (int piece);
    // The value of a setup-wide parameter the mix does not hold: for a piece, the product's
    // natural-pitch default at the mix's fundamental, else at the one the engine measured.
    float setupDefault (const ParameterAddress& address) const;
    NaturalPitchSetup pitchSetup (const sampler::KitDescription& kit, int piece) const;
    // The piece's pitch in semitones, rounded to 0.01.
    float piecePitch (const sampler::KitDescription& kit, int piece) const;

    // Sets one parameter by writing its setting; nothing when unchanged. Solo and output write
    // "solo" and "outputs" without an undo step (routing and solo are kept out of the history); an
    // output value is the index of an output name (nearest, ties to even, clamped to the list).
    // Every other kind writes "mix" under the undo label; an envelope time that changes the
    // effective value switches the bus envelope on in the same write.
    void setValue (const ParameterAddress& address, const juce::String& undoLabel, float value) override;
    // Takes back the mix "otherMixes" keeps for the kit when it differs from the current one.
    void restoreKitMix (const std::string& kitName);
    // The tweaks text "otherMixes" keeps for the kit; none when it keeps none.
    std::optional<juce::String> rememberedTweaks (const std::string& kitName) const;
    // The kit's level offset of a return in dB (0 removes it); republishes.
    void setReturnOffset (const std::string& returnId, float offsetDb);
    void clearSolo (const juce::String& undoLabel = {});
    // A bus solo button clicked: with alt, every bus of the kit soloed, or none when this one was;
    // without, this bus flips, and a newly soloed bus is the only one unless shift or the latch
    // keeps the others. Written without an undo step; nothing without a kit.
    void busSoloClick (const std::string& bus, bool alt, bool shift, bool latch);

    // Writes "mixLegacy" and "inserts" empty, then "solo", "outputs" and "mix", each unlabelled.
    void commit (const std::set<std::string>& soloSet, const std::map<std::string, int>& routingMap,
                 const MixSettings& settings);
    juce::String outputsText (const std::map<std::string, int>& routingMap) const;

    // MixerValueStore.
    const sampler::KitDescription* linkedKit() const override;
    juce::StringArray outputChoiceNames (bool master) const override;

    // Names of the output numbers, set by the owner for the user interface.
    juce::StringArray outputNames, masterOutputNames;
    // Called after every re-read of the mix (the owner re-applies the tweaks).
    std::function<void()> onMixChanged;
    // Called after every publication (the owner copies the output numbers to its render).
    std::function<void()> onPublished;
    // True for a piece whose sound a piece job is replacing or about to replace: publication
    // leaves its pitch settings alone until the job settles.
    std::function<bool (int piece)> isPieceBusy;
    // A piece that plays another sound loses its stored fundamental (from the product description).
    bool pitchReset = true;
    bool naturalSupported = false;
    std::function<std::optional<float> (const sampler::Piece&, double f0Hz, What)> naturalDefaults;
    bool naturalPitch = true;

    MixSettings mix;
    std::set<std::string> solo;
    std::map<std::string, int> routing;
    std::map<std::string, float> returnOffsets;
    int stereoOutputs = 16; // 1..64
    int monoOutputs = 0;    // 0..64 - stereoOutputs

    // Output numbers of the last publication, read by the render: 0 for channels the kit lacks.
    std::array<std::atomic<std::int32_t>, maxChannels> busOutputs{};
    std::array<std::atomic<std::int32_t>, maxChannels> returnOutputs{};
    std::atomic<std::int32_t> masterOutput{0};

    InsertHost* insertHost = nullptr;
    Tweaks* tweaks = nullptr;
    // Installed by attach: makes the insert host re-read its inserts from the mix.
    std::function<void()> reloadInserts;

private:
    // Installs the tweaks' microphone-level hooks (none while no tweaks are attached).
    void attachTweaks();
    void writeMixSetting (const MixSettings& settings, const juce::String& undoLabel);
    void writePiecePitch (sampler::Engine& engine, const sampler::KitDescription& kit, int piece);

    MixerFields fields;
    PlayingKit& kitHost;
    // The kit a publication is writing into, null outside one.
    const LoadedKit* publishing = nullptr;
};
} // namespace halvek::drums::mixer
