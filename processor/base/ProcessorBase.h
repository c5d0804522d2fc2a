// The juce::AudioProcessor base of the drum instrument: buses from a compact description, the
// layout answer, and everything around one host audio callback except the render itself.
#pragma once

#include "core/memory/ZeroPages.h"
#include "core/state/EditHandshake.h"
#include "processor/base/SoftBypass.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace halvek
{
class ProcessorBase : public juce::AudioProcessor, public EditHandshake
{
public:
    //==============================================================================================
    // The buses a processor offers, as the product describes them.
    struct LayoutPair
    {
        juce::AudioChannelSet input;
        juce::AudioChannelSet output;
    };

    struct ExtraOutput
    {
        juce::String name;
        juce::AudioChannelSet channels;
        bool enabledByDefault = false;
    };

    struct BusSpec
    {
        BusSpec() = default;
        // The given main layouts; no side-chain, main output "Out", no extra outputs.
        BusSpec (const LayoutPair* pairs, std::size_t count);
        BusSpec (std::initializer_list<LayoutPair> pairs);

        // Appends one extra output per name, in order, each with the set and flag given.
        BusSpec& addOutputs (const juce::StringArray& names, const juce::AudioChannelSet& channels,
                             bool enabledByDefault);

        std::vector<LayoutPair> layouts; // the first pair is the default main layout
        juce::AudioChannelSet sidechain; // no channels: no side-chain bus
        juce::String outputName{"Out"};
        std::vector<ExtraOutput> extraOutputs;
    };

    static juce::AudioProcessor::BusesProperties makeBuses (const BusSpec& spec);

    // The layout test: the main pair must be listed, a listed side-chain may be off, equal or
    // stereo, and each extra output may be off or must have its listed set.
    static bool isLayoutListed (const BusSpec& spec, const BusesLayout& request);

    //==============================================================================================
    // What the render is told about the block it is given; also the smoothing instruction that
    // smoothed values and insert modules receive.
    struct BlockStart
    {
        enum Mode : std::uint8_t
        {
            unchanged = 0,
            jump = 1,
            ramp = 2
        };

        std::uint8_t mode = unchanged;
        std::int32_t rampSamples = 0; // only for `ramp`
        bool changing = false;        // a bulk edit was in progress when the block began
        std::int32_t softCount = 0;
        std::int32_t hardCount = 0;
    };

    // One channel's delay line for the host-bypassed path.
    struct BypassLine
    {
        static constexpr std::int32_t crossfadeLength = 256;

        // One second of zero pages, sized at prepare. The ring runs over its first `length`
        // samples, as many as the reported latency needs, so that only their pages are written
        // and present; it grows at the point where it would wrap, where the history stays whole.
        std::vector<float, ZeroPageAllocator<float>> buffer;
        std::int32_t length = 1;
        std::int32_t history = 0; // the samples behind the write position that the ring holds
        std::int32_t growTo = 0;  // the longer length taken at the next wrap
        std::int32_t writePos = 0;
        std::int32_t delay = 0;
        std::int32_t targetDelay = 0;
        float fadeProgress = 0.0f;
        bool fading = false;
        std::int32_t fadeLength = crossfadeLength;
    };

    // Lines built before the first prepare: one second at the highest common rate.
    static constexpr std::int32_t unpreparedLineLength = 192001;
    // The shortest ring of a bypass line, in samples.
    static constexpr std::int32_t shortestBypassRing = 4096;

    ProcessorBase (juce::String name, BusSpec spec);
    ~ProcessorBase() override;

    // juce::AudioProcessor keeps a private flag of the same name: this one is meant.
    using EditHandshake::nonRealtime;

    //==============================================================================================
    const juce::String getName() const override { return name; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}

    // The audio callback: timing, late test, change hand-shake, host-bypass flag, render, load.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The host bypasses the processor: the input passes through latency-matched delay lines.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    void setNonRealtime (bool isNonRealtime) noexcept override;

    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Blocks until the instrument is ready to render (offline rendering); true when it is.
    virtual bool waitForKit (double seconds);
    // The derived processor's render of one host block, on the audio thread.
    virtual void renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;

    //==============================================================================================
    // Read by the render (audio thread) and by read-outs (any thread).
    const BlockStart& getBlockStart() const noexcept { return blockStart; }
    bool isCallbackLate() const noexcept { return callbackLate.load (std::memory_order_relaxed); }
    float getAverageLoad() const noexcept { return averageLoad.load (std::memory_order_relaxed); }
    float getPeakLoad() const noexcept { return peakLoad.load (std::memory_order_relaxed); }
    float getLastBlockMicros() const noexcept { return lastBlockMicros.load (std::memory_order_relaxed); }
    bool isPrepared() const noexcept { return prepared.load (std::memory_order_relaxed); }
    const BusSpec& getBusSpec() const noexcept { return busSpec; }

protected:
    // Source of high-resolution milliseconds; tests install a clock they move by hand.
    using Clock = double (*)();
    void setClock (Clock newClock) noexcept { clock = newClock; }

    // The base steps of a prepare, for a derived prepareToPlay that runs them itself.
    void prepareCallbackEntry (double sampleRate, int maximumBlockSize);

    // Audio thread, from inside the render: acknowledges the state changes of this block now,
    // when nothing moved since the block began; true when it did. The block entry then does not
    // acknowledge again.
    bool acknowledgeChanges() noexcept;

    // Flags word of the derived processor's output guard; bit 0 mirrors the host-bypass
    // parameter. Written on the audio thread only.
    std::uint32_t* hostFlags = nullptr;

    // Optional soft-bypass stage, owned by the derived processor; none by default. With a
    // flags word and a latency-matched stage the guard does the work and bit 2 of the flags
    // word only tells it the stage's target is dry.
    SoftBypass* softBypass = nullptr;
    std::int32_t softBypassRampMs = 20;

    double minLateMs = 150.0;
    bool renderAcknowledged = false;
    std::int32_t ackedSoft = 0;
    std::int32_t ackedHard = 0;

    // Before a processor reports a latency to the host: the bypass lines' rings are made long
    // enough for it, their pages present, off the audio thread. A latency reported without this
    // still gets its ring, whose new pages the audio thread then faults in.
    void prepareBypassLatency (int latency);
    const std::vector<BypassLine>& bypassLineSet() const noexcept { return bypassLines; }

private:
    void rebuildBypassLines (int lineCount, int lineLength);
    // Live, the audio thread must not fault pages in as it writes the lines: the pages of their
    // rings are made present (offline they stay untouched until a bypass writes them).
    void presentBypassLines() noexcept;
    bool softBypassDelegated() const noexcept;
    void measureLoad (int numSamples, double startMs) noexcept;

    const juce::String name;
    const BusSpec busSpec;

    Clock clock = &juce::Time::getMillisecondCounterHiRes;

    std::atomic<bool> prepared{false};
    std::atomic<bool> bypassPrimed{false};
    std::atomic<bool> callbackLate{false};
    double threeBlocksMs = 0.0;
    std::atomic<double> fadeSampleRate{48000.0};
    double takenFadeSeconds = 0.0;
    bool lateSinceAck = false;
    BlockStart blockStart;

    std::atomic<float> lastBlockMicros{0.0f};
    std::atomic<float> averageLoad{0.0f};
    std::atomic<float> peakLoad{0.0f};
    std::atomic<double> loadSampleRate{44100.0};

    std::vector<BypassLine> bypassLines;
    // The ring length whose pages are present; lines grow to it when their latency asks for more.
    std::atomic<std::int32_t> bypassPresentLength{1};
    // Held off the audio thread while the lines are rebuilt or their pages made present.
    std::mutex bypassLinesMutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProcessorBase)
};
} // namespace halvek
