// The generic drum instrument's processor, as far as the audio thread goes: the render entry with
// its output guard, the main render of a host block (kit hand-over, MIDI collection, chunks,
// output maps, level, meters, trouble watch), the engine settings step and the groove playback.
#pragma once

#include "core/state/Field.h"
#include "grooves/loading/GrooveLoader.h"
#include "grooves/player/GroovePlayback.h"
#include "grooves/surface/KitSurface.h"
#include "params/automation/AutomationApplier.h"
#include "params/automation/AutomationTables.h"
#include "params/list/DrumParameters.h"
#include "params/list/ParameterStore.h"
#include "params/sets/ParamSet.h"
#include "processor/base/ProcessorBase.h"
#include "host/kits/KitPublication.h"
#include "host/kits/LoadedKit.h"
#include "processor/drum/OutputGuard.h"
#include "sampler/engine/MidiEvent.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace halvek::drums
{
class DrumProcessor : public ProcessorBase
{
public:
    static constexpr int maxEvents = 2048;
    static constexpr int uiMidiCapacity = 256;
    static constexpr int learnCapacity = 64;
    static constexpr int maxKitBuses = 64;
    static constexpr int maxKitReturns = 4;
    static constexpr int chunkFrames = 512;
    static constexpr double guardFadeMs = 10.0;

    // What the render found wrong since the host transport started; the tick turns a rising
    // `count` into the stop notice.
    struct MissStop
    {
        enum Kind : std::int32_t { none = 0, driveTooSlow = 1, kitStillLoading = 2, tooSlow = 3, effectGlitched = 4 };

        std::atomic<std::uint8_t> enabled { 0 }; // the "stopOnMiss" setting
        std::atomic<std::uint8_t> stopped { 0 };
        std::atomic<std::uint8_t> busy { 0 }; // a kit or preset load is in progress
        std::atomic<std::int32_t> count { 0 };
        std::atomic<std::int32_t> kind { none };
        std::atomic<double> atSeconds { -1.0 };
        std::uint8_t playing = 0;
        double nowSeconds = -1.0;
    };

    // The performance values the engine receives, taken from the parameters in acknowledged blocks.
    struct Performance
    {
        std::uint8_t alternate = 1, doubleKick = 0, classicFades = 1, humanize = 0, aftertouch = 1, pedalCurveOn = 0;
        std::int32_t ruleMode = 1;
        std::int32_t pedalCurve = LoadedKit::noCurve;
        float doubleKickMs = 160.0f;
    };

    // Where the engine's outputs go, written on the message thread. Output numbers: 0 or below
    // not routed, 1..S a stereo bus, above S a mono bus.
    struct OutputAssignment
    {
        std::atomic<std::int32_t> stereoOutputs { 1 };
        std::atomic<std::int32_t> monoOutputs { 0 };
        std::array<std::atomic<std::int32_t>, maxKitBuses> busOutputNumbers {};
        std::array<std::atomic<std::int32_t>, maxKitReturns> returnOutputNumbers {};
        std::atomic<std::int32_t> mainBus { 0 };
    };

    // The kit host as the prepare step needs it; installed by the owner of the kit host.
    struct KitLoading
    {
        virtual ~KitLoading() = default;
        virtual double loadedSampleRate() const = 0;
        virtual void load (const juce::String& kitPath, double sampleRate) = 0;
        virtual void waitUntilLoaded() = 0;
    };

    DrumProcessor (juce::String name, BusSpec spec);
    ~DrumProcessor() override;

    //==============================================================================================
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    juce::AudioProcessorParameter* getBypassParameter() const override;

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    //==============================================================================================
    // Audio thread: the parts of one host block's render.
    void renderMain (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool holding) noexcept;
    void computeOutputMaps() noexcept;
    void applyOutputLevel (juce::AudioBuffer<float>& buffer) noexcept;
    bool readBlockSettings (sampler::Engine* engine) noexcept;
    void pushEngineSettings (LoadedKit& kit, bool acknowledged) noexcept;
    int renderGroove (int numFrames, sampler::MidiEvent* events, int count) noexcept;
    double effectiveTempo() noexcept;

    // Message thread: the on-screen keys. Dropped when the queue is full.
    void injectNoteOn (int note, int velocity) noexcept;
    void injectNoteOff (int note) noexcept;
    void injectController (int number, int value) noexcept;
    // Message thread (the tick): MIDI learn taps, status in the low byte and data1 in the high.
    bool readLearnedMidi (std::uint16_t& tap) noexcept;

    // "playQuality"/"bounceQuality" 1, 2, 3 give the resampling levels 0, 1, 3.
    static std::int32_t qualityLevel (int setting) noexcept;

    //==============================================================================================
    // Parameters: the host set (master, bypass, automation) on this processor, the internal set on
    // the parameter store.
    ParameterStore parameterStore;
    ParamSet hostSet { *this };
    ParamSet internalSet { parameterStore };
    DrumParameters parameters;

    // The resolved automation tables: the automation controller publishes into them on the message
    // thread, the render applies the published one to the kit of its generation.
    AutomationTables automationTables;

    // The kit host's side of the playing kit, and the kit host for reloads at a new rate.
    KitPublication kits;
    KitLoading* kitLoading = nullptr;
    const Field<juce::String>* kitPath = nullptr; // the "kitPath" setting
    std::atomic<bool> kitAwaitingReload { false };
    std::atomic<double> currentSampleRate { 0.0 };

    // Settings written on the message thread and read once per block.
    OutputAssignment outputs;
    std::atomic<std::int32_t> midiChannel { 0 };      // 0 = every channel
    std::atomic<std::int32_t> hihatController { 4 };
    std::atomic<bool> hihatInvert { false };
    std::atomic<std::int32_t> liveQuality { 1 };      // levels, see qualityLevel
    std::atomic<std::int32_t> offlineQuality { 3 };
    std::atomic<std::int32_t> meterDisplays { 0 };
    std::atomic<bool> learnArmed { false };

    // Read by the user interface.
    std::array<std::atomic<std::int32_t>, 128> keyNoteOns {};
    std::atomic<std::int32_t> noteOnCount { 0 };
    std::atomic<std::int32_t> lastHihatValue { 0 };
    std::array<std::atomic<float>, 4> meterPeaks {}; // left twice, right twice
    std::atomic<std::int32_t> meterUpdates { 0 };
    std::atomic<float> renderLoad { 0.0f };
    std::atomic<std::int32_t> voiceCount { 0 };
    MissStop missStop;

    GroovePlayback grooves;

    // Message thread: the model the skin binds to (drum maps, groove library), and the groove
    // loader that publishes into `grooves`. The owner binds the loader's settings to the session.
    KitSurface surface;
    GrooveLoader grooveLoader { surface, grooves };

    // Message thread: loads the groove the "groove" setting names (after a change of the setting,
    // the drum map or the kit) and frees grooves the render has moved past.
    void loadGroove() { grooveLoader.load(); }
    void freeRetiredGrooves() { grooveLoader.freeRetired(); }

    // The output guard; the base's host flags point at its flags word.
    OutputGuard guard;

protected:
    // Source of the render's time in seconds for its load measure; tests install their own.
    using RenderClock = double (*)();
    void setRenderClock (RenderClock clock) noexcept { renderClock = clock; }

    // Audio thread hooks: events of another source appended after the groove's (answers the new
    // count; the default adds none), and the automation slots' engine values.
    virtual int addExtraEvents (int numFrames, sampler::MidiEvent* events, int count) noexcept;
    virtual void applyAutomationToEngine (LoadedKit& kit) noexcept;

private:
    int collectEvents (juce::MidiBuffer& midi, int numFrames) noexcept;
    void addChunkToHost (juce::AudioBuffer<float>& buffer, const LoadedKit& kit, int pos, int len) noexcept;
    void reportMiss (MissStop::Kind kind) noexcept;
    void applyStopFade (juce::AudioBuffer<float>& buffer) noexcept;
    void writeAutomatedValue (sampler::MixState& mix, const ResolvedTarget& target, float value) noexcept;
    void measureRenderLoad (double startSeconds, int numFrames) noexcept;
    static double highResolutionSeconds() noexcept;
    void readTransport() noexcept;
    GrooveControls grooveControls() const noexcept;
    void pushUiEvent (std::uint8_t status, int data1, int data2) noexcept;
    bool bypassOn() const noexcept;

    // The render's own state.
    std::array<sampler::MidiEvent, maxEvents> midiEvents {};
    int eventCount = 0;
    juce::AbstractFifo uiMidiFifo { uiMidiCapacity };
    std::array<sampler::MidiEvent, uiMidiCapacity> uiMidi {};
    juce::AbstractFifo learnFifo { learnCapacity };
    std::array<std::uint16_t, learnCapacity> learnMidi {};

    std::array<std::int32_t, maxKitBuses> busChannel {};
    std::array<std::int32_t, maxKitBuses> busMonoSide {};
    std::array<std::int32_t, maxKitReturns> returnChannel {};
    std::int32_t mainChannel = 0;

    Performance performance;
    AutomationApplier automationApplier;
    bool automationParametersMade = false;
    // The mixer state keeps a return's level at minus infinity while it is muted, so the render
    // remembers the automated level and mute of the first returns (NaN: no level known yet).
    // Reset whenever another engine is rendered.
    const sampler::Engine* automatedEngine = nullptr;
    std::array<float, maxKitReturns> automatedReturnDb {};
    std::array<bool, maxKitReturns> automatedReturnMuted {};
    fx::Smoothed outputGain;
    float stopGain = 1.0f;
    bool wasHolding = false;
    const sampler::Engine* lastEngine = nullptr;
    std::int32_t lastShortfalls = 0;
    std::int32_t lastMissedTakes = 0;
    HostTransport transport;
    double sampleRate = 48000.0;
    RenderClock renderClock = &highResolutionSeconds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumProcessor)
};
} // namespace halvek::drums
