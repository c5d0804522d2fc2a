// The playback object of one loaded kit: built on the loader thread from the kit record, its sample
// pool and its settings, with every table, buffer and record the audio thread will ever touch,
// and every piece prepared in parallel and installed in its slot.
#pragma once

#include "fx/module/Module.h"
#include "kit/record/KitDescription.h"
#include "sampler/dsp/Crossover.h"
#include "sampler/engine/EngineArena.h"
#include "sampler/engine/EngineTables.h"
#include "sampler/engine/GainSlots.h"
#include "sampler/engine/Meters.h"
#include "sampler/engine/MidiEvent.h"
#include "sampler/engine/MixState.h"
#include "sampler/engine/NaturalDrum.h"
#include "sampler/engine/PreparedDrum.h"
#include "sampler/engine/RenderLane.h"
#include "sampler/engine/StreamPool.h"
#include "sampler/engine/TriggerState.h"
#include "sampler/engine/Voice.h"
#include "sampler/render/RenderSleep.h"
#include "sampler/render/RenderState.h"
#include "sampler/samples/SamplePool.h"
#include "sampler/samples/Streamer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace halvek::sampler
{
class LoadWorkers;
class RenderCrew;

class Engine
{
public:
    struct Settings
    {
        double sampleRate = 48000.0;
        std::int32_t blockSize = 512;
        std::int32_t voiceLimit = 256;
        std::int32_t playbackQuality = 1;
        std::int32_t bouncingQuality = 3;
        std::string ruleSet = "classic";
        std::int32_t ruleMode = 0;
        bool buildNatural = true;
        std::int32_t rehitLimit = 3;
        float rehitFadeMs = 150.0f;
        std::int32_t streamSlots = 512;
        bool streamWaits = false;
        std::int32_t preparationThreads = 0; // 0: automatic
        bool deferTakeLoads = true;
        std::vector<std::int32_t> variants; // per piece; beyond the list: the kit default
        bool naturalPitch = false;
        std::int32_t naturalVoices = 96;
        // Whether construction builds the interpolation tables of both qualities. An owner that
        // publishes qualities of its own (the processor) builds those it publishes instead, before
        // it publishes them.
        bool buildTables = true;
        // Whether the chains of returns and the master rest while their input is silent and their
        // modules say they have rung out (off: they are processed every block, as a reference).
        bool restWhenSilent = true;
    };

    using MixState = sampler::MixState;
    using GainSlots = sampler::GainSlots;
    using Meters = sampler::Meters;
    using TriggerState = sampler::TriggerState;
    using Tables = EngineTables;
    using PendingHit = sampler::PendingHit;
    using TriggerCommand = sampler::TriggerCommand;
    using Roll = TriggerState::Roll;
    using Humanizer = TriggerState::Humanizer;

    static constexpr int maxChannels = 128; // buses + returns + the master
    static constexpr int spareVoices = 16;
    static constexpr int pendingHitCapacity = 256;
    static constexpr int hitLogSize = 256;
    static constexpr int commandRingSize = 32;
    static constexpr int urgentLoadSize = 1024;
    static constexpr int retiredInUseCapacity = 16;
    static constexpr int bandSetCount = 64;
    static constexpr int delayLineFrames = 16385;
    static constexpr int dampValues = 33;
    // A run of tracked voices rendered together: at most this many voices, in an arena of this
    // many single-voice windows; their lanes go through the shared band pass up to this many at a
    // time (as many as the band-offset kernel takes in one group), each group's runs merged into
    // a table of this many runs. A run of sixteen voices leaves fewer part-filled lane groups
    // than two runs of eight on a dense pattern; each voice of a run keeps about 5 KB of the audio
    // thread's stack until the run ends (the run recurses through renderVoice).
    static constexpr int voiceBatchVoices = 16;
    static constexpr int voiceBatchWindows = 4;
    static constexpr int voiceBatchLanes = 16;
    static constexpr int voiceBatchRunCapacity = voiceBatchLanes * 72;
    // Ride and cymbal voices are judged for masking on this grid of engine frames, where segments
    // are cut, so that a voice is masked at the same frame whatever blocks the host renders in.
    static constexpr int cymbalMaskFrames = 512;
    static constexpr const char* busLimitError = "the kit has more buses than the engine can render";

    using DelayLine = sampler::DelayLine;

    struct BandSet
    {
        std::array<Crossover, 8> splitters;
        std::array<float, 32> levels{};
        // The last bandHistoryFrames frames of each lane's input (life frame f at f modulo that
        // length, lane after lane), so that a splitter left idle while its bands were at unity can
        // be brought up to date when they move; and the life frame each splitter has run to.
        std::vector<float, HugePageAllocator<float>> history;
        std::array<std::int32_t, 8> currentTo{};
        // A voice whose stems' gains hold through a segment can sum its lanes by bus side before
        // the band pass (the bands are linear): each lane feeds up to two sums at its gain. The
        // sums' splitters, the life frame they have run to and the layout they ran for.
        struct Sums
        {
            std::int32_t count = 0;
            std::array<std::array<std::int8_t, 2>, 8> of{}; // per lane: the sums it feeds, -1 none
            std::array<std::array<float, 2>, 8> weight{};   // and its gain into each
            bool operator== (const Sums&) const = default;
        };
        std::array<Crossover, 8> sumSplitters;
        std::int32_t sumsTo = -1;
        Sums sumsRun;
    };

    struct TakeLoad
    {
        PreparedPiece::Take* take = nullptr;
        const Piece* piece = nullptr;
        std::int32_t priority = 0;
    };

    struct RobinGroup
    {
        std::int32_t piece = -1;
        std::string articulation;
        std::string alteration;
    };

    struct RetiredTables
    {
        std::unique_ptr<Tables> tables;
        std::vector<std::unique_ptr<fx::Module>> modules;
        std::uint64_t stamp = 0;
    };

    // A piece replaced in its slot, with the block counter at the time it was replaced.
    struct RetiredPiece
    {
        PreparedPiece* piece = nullptr;
        std::int32_t index = -1;
        std::uint64_t stamp = 0;
    };

    struct RetiredAudition
    {
        std::unique_ptr<PreparedPiece> piece;
        std::uint64_t stamp = 0;
    };

    // A live insert module and the chain row it stands in (-1 until assigned).
    struct ModuleEntry
    {
        std::unique_ptr<fx::Module> module;
        std::int32_t chain = -1;
    };

    // A removed module that fades out in its old slot: `sequence` is the table set that started
    // the fade (0 until stamped), `start` the audio position its hold counts from (-1 until known).
    struct FadingModule
    {
        std::unique_ptr<fx::Module> module;
        std::int32_t chain = -1;
        std::uint64_t sequence = 0;
        std::int64_t start = -1;
    };

    struct StemFilter
    {
        static constexpr int maxSections = 8;
        std::atomic<std::uint64_t> sequence{0}; // odd while the record is being written
        std::int32_t sectionCount = 0;
        std::array<std::array<float, 5>, maxSections> sections{};

        StemFilter();
    };

    // The working memory of one stem filter: two states per section.
    struct StemFilterState
    {
        std::array<std::array<float, 2>, StemFilter::maxSections> z{};
    };

    // Stem equaliser cascade under construction (eight sections at most).
    struct EqCascade
    {
        std::int32_t sectionCount = 0;
        std::array<std::array<float, 5>, StemFilter::maxSections> sections{};
    };

    struct MixRead
    {
        std::int32_t mode = 1;
        bool first = true;
        bool rejected = false;
        std::uint32_t accepted = 0, refused = 0;
    };

    struct ChannelRender
    {
        std::int32_t latency = 0;
        std::uint8_t active = 0;
    };

    struct ChannelGain
    {
        float gain = 1.0f;
        bool fading = false;
    };

    struct OutputRamp
    {
        std::uint64_t value = 0;
        float gain = 1.0f;
        bool ramping = false;
    };

    // Throws std::runtime_error(busLimitError), std::bad_alloc, or the first exception of any
    // piece's preparation. `kit` and `pool` outlive the engine.
    Engine (const KitDescription& kit, SamplePool& pool, Settings settings);
    ~Engine();
    Engine (const Engine&) = delete;
    Engine& operator= (const Engine&) = delete;

    // Piece preparation and slots: every piece, and the takes and cells within them, on one crew
    // of `LoadWorkers::threadCountFor (settings.preparationThreads, cores)` threads; `alongside`
    // runs on the crew as one more job beside the pieces, and the pieces are installed once both
    // have ended.
    void prepareAll (const std::function<void()>& alongside);
    void swapPiece (int index, std::unique_ptr<PreparedPiece>& piece);
    // Message thread: prepares again, with the same variant, every piece whose variant uses a file
    // the pool reports as changed (at most `limit` plain files checked), and swaps it in. A piece
    // whose preparation throws keeps playing what it played. Returns the pieces prepared again.
    int refreshChangedSamples (std::uint64_t limit);
    void orderTakeLoads();
    void setReturnEffect (int index, fx::Module* module);
    static void selectMapping (TriggerState& state, int mapping);
    // Message thread: publishes a new table set; the previous one is retired with `retired`.
    void publishTables (std::unique_ptr<Tables> next, RetiredTables retired);
    // Message thread: frees retired table sets, pieces, auditions and chains the audio thread is
    // provably past, purges the pool's and the shared registry's unused samples and runs the
    // modules' housekeeping.
    void collectRetired();
    // Message thread: publishes a set without each fading module whose fade the audio thread has
    // applied and whose hold (30 ms and two blocks of audio) has passed; it is retired with it.
    void releaseRetiredModules();
    // Message thread: an audition piece taken out of the audition slot, freed once the audio
    // thread has moved past it. The engine takes ownership.
    void retireAudition (std::unique_ptr<PreparedPiece> piece);
    // Message thread: retires the audition piece published last (`lastAudition`), if any.
    void retireAudition();
    // Message thread: makes `piece` the audition the audio thread starts at its next block; the
    // audition published before it is retired, whether or not the audio thread took it.
    void publishAudition (std::unique_ptr<PreparedPiece> piece);
    // Message thread: empties the audition slot, asks the audio thread to end a sounding audition
    // and retires the audition published last.
    void stopAudition();
    // Message thread: installs the piece in its slot; a piece the engine did not take (an index
    // outside the kit) is destroyed here.
    void installPiece (int index, std::unique_ptr<PreparedPiece> piece);
    // Audio thread: resets every insert module of the live table rows and every return effect.
    void resetInserts() noexcept;

    // Piece building and measurement.
    // `workers` share the piece's take loads and natural cells; null: all on the calling thread.
    std::unique_ptr<PreparedPiece> prepare (int pieceIndex, int variantIndex, bool deferTakeLoads,
                                            LoadWorkers* workers = nullptr) const;
    static std::unique_ptr<PreparedPiece> buildPiece (SamplePool& pool, const KitDescription& kit,
                                                      int pieceIndex, int variantIndex,
                                                      const Piece::Variant& variant, double sampleRate,
                                                      int halfWidth, bool deferTakeLoads);
    void measurePiece (PreparedPiece& prepared, const Piece& piece) const;

    // The table of the live quality for a speed ratio, for natural-pitch building.
    const SincTable* chooseTable (double ratio) const;

    // Builders of the construction.
    static void buildMixState (MixState& state, const KitDescription& kit);
    static void buildGainSlots (GainSlots& slots, const KitDescription& kit, double sampleRate);
    static void buildMeters (Meters& meters, const KitDescription& kit, double sampleRate);
    static void buildTriggers (TriggerState& state, const KitDescription& kit, double sampleRate);
    static void initVoiceRecords (Voice*& freeHead, std::int32_t& recordCount, std::int32_t& inUse,
                                  EngineArena& arena, int count);
    void designStemFilters (int piece);
    int addRobinGroup (int piece, const std::string& articulation, const std::string& alteration);
    std::vector<std::pair<std::string, std::string>> articulationChoices (int piece) const;
    void computeTableDelays (Tables& set) const;

    // Kit thread: the next entry of takeLoadOrder to load, or -1.
    int nextTakeLoad();
    // Audio thread: asks the kit thread to load this entry next. False when the ring is full.
    bool requestUrgentLoad (std::int32_t entry) noexcept;

    int pieceCount() const { return (int)kit->pieces.size(); }
    const StemFilter& stemFilter (int piece, int row, int stem) const;

    // Members, in construction order.
    mutable std::mutex reportMutex;
    mutable std::vector<std::string> reports;
    const KitDescription* kit;
    SamplePool* pool;
    Settings settings;
    std::unique_ptr<Streamer> streamer;
    // The 2 MB pages of the render's records that every block reads and writes across far more
    // than a page (the voice records and scratch, the mixer's delay lines, the band histories):
    // in 4 KB pages nearly every block's touch of one of them starts with a page walk. Made with
    // those records; declared before them, as it must outlive them.
    std::unique_ptr<HugePageBlock> renderMemory;
    MixState mixState;
    GainSlots gainSlots;
    MixRead mixRead;
    Meters meters;
    std::array<HitRecord, hitLogSize> hitLog{};
    std::atomic<std::uint32_t> hitLogWrite{0}, hitLogRead{0}, hitLogDropped{0};
    std::vector<float> stemBuffers; // meter channel x block x 2
    std::vector<std::uint8_t> stemActive;
    // Per meter channel, the frames of its stem buffer written since they were last cleared: a
    // stem that nothing played into holds zeros, so it is neither cleared nor read again.
    std::vector<std::int32_t> stemDirtyFrames;
    TriggerState triggerState;
    EngineArena voiceArena;
    EngineArena scratchArena;
    // The scratch one voice's render may take: the arena holds several of these, so that a run of
    // tracked voices can keep their stems until their lanes are shaped and band-gained together.
    std::size_t scratchWindow = 0;
    std::vector<std::int32_t> batchRunEnds; // the shared band pass's merged runs, sized at construction
    std::vector<std::array<float, 4>> batchRunOffsets;
    std::vector<float> batchReports; // its measured lanes' reports after every merged run
    // The calling thread's render lane: the arena and tables above, the engine's buses and sends.
    RenderLane mainLane;
    Voice* voiceFreeList = nullptr;
    std::int32_t voiceRecordCount = 0;
    std::int32_t voicesInUse = 0;
    Voice** activeVoices = nullptr;
    std::int32_t activeVoiceCount = 0;
    bool renderFlag = true;
    std::vector<std::uint8_t> busInput;
    // Per bus and per return: how many leading frames of its mix buffers (the bus's buffers, the
    // return's send buffers) may hold samples since they were last zeroed.
    std::vector<std::int32_t> busDirtyFrames, returnDirtyFrames;
    std::vector<std::uint8_t> returnInput; // a voice sent to the return this sub-block
    // Set by a caller that leaves the outputs as the render left them between chunks (the same
    // buffers, not written elsewhere): output frames a resting mixer knows are still zero are then
    // not written again.
    bool outputsKept = false;
    // Whether every sub-block of the last chunk rested in the mixer: its outputs are all zeros.
    bool lastChunkSilent = false;
    std::vector<float> busGainLeft, busGainRight;
    std::vector<std::uint8_t> busHeld;
    std::vector<float> busScratch;
    PendingHit* pendingHits = nullptr;
    std::int32_t pendingHitCount = 0;
    std::uint64_t now = 0;
    RenderSleep sleep;
    std::atomic<bool> classicFades{true};
    std::unique_ptr<std::atomic<PreparedPiece*>[]> pieceSlots;
    std::unique_ptr<std::atomic<PreparedPiece*>[]> ackedSlots;
    std::atomic<std::uint32_t> pieceSwaps{0}; // moved after each piece installed in its slot
    std::vector<PreparedPiece*> livePieces, seenPieces;
    std::unique_ptr<StreamPool> streamPool;
    std::vector<BandSet> bandSets;
    std::array<std::int32_t, bandSetCount> freeBandSets{};
    std::int32_t freeBandSetCount = 0;
    float bandSmoothing = 0.0f;
    // A band set's input history: long enough (a power of two) for the splitters' response to a
    // cleared state to have died away under single precision before it ends.
    std::int32_t bandHistoryFrames = 512;
    std::vector<float> bandWarmScratch; // a lane's history laid out in order, for every lane
    std::int32_t bandRampBlocks = 1;
    std::array<float, dampValues> hihatDamp{}, cymbalDamp{};
    std::array<PreparedPiece*, retiredInUseCapacity> retiredInUse{};
    std::int32_t retiredInUseCount = 0;
    std::atomic<std::int32_t> ruleMode{0};
    std::vector<std::unique_ptr<PreparedPiece>> ownedPieces;
    std::vector<RetiredPiece> retiredPieces;
    std::atomic<bool> auditionPlaying{false}; // written by the audio thread, read by the message thread
    std::atomic<bool> auditionStop{false};
    std::atomic<PreparedPiece*> auditionSlot{nullptr};
    Voice* auditionVoice = nullptr;
    std::vector<RetiredAudition> retiredAuditions;
    // The audition piece published last; the slot holds it until the audio thread takes it.
    std::unique_ptr<PreparedPiece> lastAudition;
    std::vector<TakeLoad> takeLoadOrder;
    std::unique_ptr<std::atomic<std::uint8_t>[]> takeLoadTaken;
    std::mutex loadQueueMutex;
    std::size_t loadNext = 0;
    std::array<std::int32_t, urgentLoadSize> urgentLoads{};
    std::atomic<std::uint32_t> urgentWrite{0}, urgentRead{0};
    std::atomic<std::int32_t> takesLoaded{0};
    std::atomic<std::int32_t> loadWorkers{0};
    std::atomic<std::int32_t> missedTakes{0};
    std::atomic<bool> stopping{false};
    std::unique_ptr<std::atomic<float>[]> velocityVolume;
    std::vector<std::size_t> stemFilterBase;
    std::vector<std::vector<std::string>> articulationNames;
    std::unique_ptr<StemFilter[]> stemFilters;
    std::vector<StemFilterState> stemFilterState;
    // Audio thread: the last consistent copy of each stem filter record and of each piece's
    // natural-pitch timing (hold, ramp ms), kept when a read meets a writer too often.
    std::vector<EqCascade> stemFilterCopies;
    std::vector<PitchSettings> pitchSetupCopies;
    std::unique_ptr<std::atomic<float>[]> trimDb;
    std::array<TriggerCommand, commandRingSize> triggerCommands{};
    std::atomic<std::uint32_t> triggerWrite{0}, triggerRead{0};
    std::array<AuditionCommand, commandRingSize> auditionCommands{};
    std::atomic<std::uint32_t> auditionWrite{0}, auditionRead{0};
    std::vector<Voice*> heldVoice;
    std::vector<std::uint8_t> grabArmed;
    std::vector<std::vector<std::uint8_t>> farStems;
    std::vector<RobinGroup> robinGroups;
    std::vector<std::int32_t> robinCounters;
    std::vector<std::vector<Rule>> pieceRules;
    std::vector<std::vector<float>> busBuffers, returnInBuffers, returnOutBuffers;
    std::atomic<Tables*> publishedTables{nullptr};
    Tables* liveTables = nullptr;
    std::unique_ptr<Tables> tables;
    // Every insert module live in a chain row, owned here, by insert uid.
    std::map<std::int64_t, ModuleEntry> moduleMap;
    std::vector<FadingModule> fadingModules;
    std::vector<RetiredTables> retiredTables;
    std::uint64_t tableSequence = 0;
    std::atomic<std::uint64_t> adoptedSequence{0};
    Tables* lastSeenTables = nullptr;
    std::vector<ChannelRender> channelRender;
    std::vector<ChannelGain> channelGains;
    OutputRamp outputRamp;
    std::array<std::vector<float>, 3> mixBuffers;
    float rampStep20 = 0.0f, rampStep10 = 0.0f, rampStep30 = 0.0f;
    std::atomic<std::uint64_t> blockCounter{0};
    std::atomic<std::int64_t> audioPosition{0}; // frames rendered
    std::vector<fx::Module*> returnEffects;
    std::array<std::atomic<std::int32_t>, 4> qualities{};
    std::atomic<std::uint8_t> offline{0};
    std::array<std::vector<DelayLine>, 6> delayLines; // bus, bus, return, bus, return, return

    // The audio thread's render (defined in sampler/render). None of these locks or allocates.
    // Chunk and sub-block render, table hand-over and the mixer snapshot.
    void renderChunk (const MidiEvent* events, int count, float* const* outputs, int frames) noexcept;
    void applyPendingTables() noexcept;
    bool chainNeedsFade (const Tables& live, const Tables& next, int row) const noexcept;
    void applyTables() noexcept;
    static std::int32_t latencyIncrease (const Tables& live, const Tables& next) noexcept;
    // Whether the mixer rested: the sub-block's outputs are all zeros.
    bool renderSubBlock (const MidiEvent* events, int count, int start, float* const* outputs,
                         int frames) noexcept;
    void prepareStemMeters() noexcept;
    void renderSegment (int start, int length) noexcept;
    void readMixSnapshot() noexcept;
    void computeTargets() noexcept;
    void applyTargets (const BlockInstruction& instruction, bool force) noexcept;
    void advanceRamps (int frames) noexcept;
    int outputChannelCount() const noexcept;
    // Mixer render, insert slots and meters.
    void renderMixer (float* const* outputs, int frames) noexcept;
    void processMonoChain (int bus, float* left, float* right, int frames,
                           const BlockInstruction& instruction) noexcept;
    // `scratch` (null: the mixer's own buffers) holds two block-long buffers for a crossfade.
    void processInsertSlot (int row, int slot, fx::Module* module, float* left, float* right, int frames,
                            const BlockInstruction& instruction, float* const* scratch = nullptr) noexcept;
    // Return r's sends, effect, chain, fade, delay and fader into its output pair of `outputs` (and
    // into the master where given), three block-long buffers of `scratch` its own. True where the
    // return had no input, its chain rested and its fade is settled.
    bool renderReturn (int r, float* const* outputs, float* masterLeft, float* masterRight, int frames,
                       float* const* scratch) noexcept;
    // renderReturn on a crew thread's own scratch, for the spread render's mixer; its outputs go
    // into the master after.
    void renderReturnOn (int worker, int r) noexcept;
    void measureMeter (int channel, const float* left, const float* right, int frames) noexcept;
    // A meter's step over `frames` frames of zeros: what measureMeter would do with them, without
    // reading them.
    void measureSilence (int channel, int frames) noexcept;
    // Metering switched on (the processor's meter displays open): after a pause, every meter's
    // window under way starts again, so that nothing measured before the pause shows after it.
    void setMetering (bool on) noexcept;
    // A meter's window under way dropped: it starts again at the next frame measured.
    void restartMeterWindow (int channel) noexcept;
    // The mixer at rest: whether this sub-block may skip the mixer (every bus, return and the
    // master silent and rung out for longer than the alignment delays' rings, nothing sent in),
    // the rest itself (the chains' modules move on, meters fall, quiet counts grow), and the
    // bookkeeping of a sub-block the mixer ran.
    bool mixerMayRest() const noexcept;
    void restMixer (int frames) noexcept;
    void countMixerQuiet (bool quiet, int frames) noexcept;
    // Whether bus b may still sound (its input or its chain's tail within reach of the outputs),
    // and what a bus that may not does instead of its render.
    bool busAlive (int bus) const noexcept;
    void settleQuietBus (int bus, int frames) noexcept;
    // The outputs of a rested sub-block from frame `start` of the chunk: zeroed unless known zero.
    void zeroRestedOutputs (float* const* outputs, int start, int frames) noexcept;
    // The rest of the chains of returns and the master (row B + r, B + R): whether the chain rests
    // this sub-block, its input in `left` and `right` (zeroed when it does); the silence of a
    // slot's input (slot `ChainRest::effectSlot`: the return effect's) before it is processed; the
    // chain's output after it.
    bool chainRests (int row, float* left, float* right, int frames) noexcept;
    // The render asleep (sampler/render/RenderSleep.cpp), on the audio thread. After a block that
    // stayed at rest: falls asleep where the whole render rests and would only repeat itself.
    // Whether it is asleep and nothing that wakes it changed since. A chunk of `frames` asleep, in
    // place of renderChunk: its outputs stay the zeros they were.
    // Wakes it (every other entry of the render calls this first): the quiet counts take the
    // frames slept.
    void fallAsleep() noexcept;
    bool staysAsleep() const noexcept;
    void sleepChunk (int frames) noexcept;
    void wake() noexcept;
    // The counts a render falling asleep compares, as a sub-block begins.
    void noteSubBlockCounts() noexcept;
    // The quiet counts of a chain's slots after `frames` more frames of silence.
    void addChainQuiet (int row, std::int64_t frames) noexcept;
    // The input quiet count of bus b after `frames` more frames of silence.
    void addBusQuiet (int b, std::int64_t frames) noexcept;
    // Whether the chain of row may rest this sub-block with an input whose peak is `inputPeak`.
    bool chainMayRest (int row, float inputPeak) const noexcept;
    // The rest of that chain's modules for one sub-block.
    void restChain (int row, int frames) noexcept;
    void noteSlotInput (int row, int slot, const float* left, const float* right, int frames) noexcept;
    void noteChainOutput (int row, const float* left, const float* right, int frames) noexcept;
    // MIDI decoding, triggers and rolls.
    void handleMidi (const MidiEvent& event, std::int64_t time) noexcept;
    int trigger (int index, int velocity, std::int64_t time, PendingHit* out, int room, bool curveApplied,
                 int note, bool plain) noexcept;
    int emitRolls (std::int64_t end, PendingHit* out, int room) noexcept;
    void handleController (int controller, int value) noexcept;
    int emitRollHit (Roll& roll, std::int64_t time, PendingHit* out, int room) noexcept;
    int emitHitItems (int index, int piece, std::string_view alteration, int velocity, std::int64_t time,
                      PendingHit* out, int room) noexcept;
    std::string_view lookupAlteration (int index, std::string_view name) const noexcept;
    static float humanizeHit (Humanizer& humanizer, double seconds, float strength) noexcept;
    // Message thread: queues a trigger for the next sub-block; false when the ring is full.
    bool pushTriggerCommand (int index, int velocity, bool plain) noexcept;
    // Pending-hit executor.
    void executeHit (const PendingHit& entry) noexcept;
    void releaseNote (int note) noexcept;
    void chokeVoices (int piece, int selection, float speed) noexcept;
    const Rule* findFadeRule (int piece, std::string_view name) const noexcept;
    void applyFadeRule (const Rule& rule, int piece, int velocity) noexcept;
    static int findAlteration (const PreparedPiece& prepared, int articulation,
                               std::string_view name) noexcept;
    static int findLayer (const PreparedPiece& prepared, int articulation, int alteration,
                          int velocity) noexcept;
    void requestTake (const PreparedPiece::Take& take) noexcept;
    float velocityGain (int piece, int velocity) const noexcept;
    static bool isChokeName (std::string_view name) noexcept;
    static float openAmount (const PreparedPiece& prepared, std::string_view articulation,
                             int velocity) noexcept;
    void startAudition (PreparedPiece& piece) noexcept;
    void auditionCommand (const AuditionCommand& command) noexcept;
    // Plain voices, their release and engine silence.
    Voice* allocVoice() noexcept;
    Voice* startVoice (PreparedPiece& prepared, int piece, int articulation, const PreparedPiece::Take& take,
                       float level) noexcept;
    void releaseVoice (int index) noexcept;
    void silence() noexcept;
    // Whether anything still plays or is due to: a voice, a natural slot (of a current or retired
    // piece), a pending hit, a roll or an audition. Audio thread, or between blocks offline.
    bool sounding() const noexcept;
    static std::int64_t onsetFrame (const SampleData& sample) noexcept;
    // The active voices of a segment, in their order; those that fall silent are released.
    void renderVoices (int start, int length) noexcept;
    // The voices of a list on a lane, their order kept, nothing released: alive[k] says whether
    // voices[k] still sounds.
    void renderVoiceList (RenderLane& lane, Voice* const* voices, int count, int start, int length,
                          std::uint8_t* alive) noexcept;
    // Offline, with render threads set: the segment's natural slots and voices spread over the
    // crew, piece by piece, each piece mixing into its own buses, added in piece order after. False
    // (nothing done) where the segment is rendered on the calling thread alone.
    bool renderSpread (int start, int length) noexcept;
    // Unit `order[k]` of the spread segment on `worker`'s lane.
    void renderUnit (int worker, int k) noexcept;
    // The buses, then the returns' sends: the rows of a unit's mix.
    int mixRows() const noexcept;
    // Row `row` of every unit's mix into its bus or return sends over the spread segment, in the
    // units' order, each once its unit has ended; the row is marked untouched in every mix.
    void sumMixRow (int row) noexcept;
    // Adds the lane's counters into the render's and clears them.
    void foldLaneCounters (RenderLane& lane) noexcept;
    struct VoiceBatch;
    // The run of voices from voices[first] (of `count`) on the lane, into `batch`.
    void renderVoiceRun (VoiceBatch& batch, RenderLane& lane, Voice* const* voices, int count, int first,
                         int start, int length) noexcept;
    // One voice of `batch` (the next of the active voices); a tracked voice chains on to the one
    // after it before its shared passes run. Answers whether the voice still sounds.
    bool renderVoice (Voice& voice, int start, int length, VoiceBatch& batch) noexcept;
    void flushVoiceBatch (VoiceBatch& batch) noexcept;
    // The stem equaliser record `index` of piece p over both sides of a stem, with its history.
    void applyStemFilter (int p, std::size_t index, float* state, float* const* stem, int sides,
                          int n) noexcept;
    // Takes stem filter record `index` into its copy where no writer is inside it.
    void readStemFilter (std::size_t index) noexcept;
    // While a spread segment renders: every copy was taken before it, and the threads only read them.
    bool stemFilterCopiesRead = false;
    // Whether a send of piece p to a return is open this block (it takes the stems after the gain).
    bool pieceSendsOpen (int p) const noexcept;
    // Stem c of piece p into its bus, its meter channels and the piece sends; laneGain may be null.
    // The two sides may be one buffer only while no send of the piece is open.
    void routeStem (RenderLane& lane, int p, int c, int bus, const float* laneGain, float level,
                    float* const* stem, float* gainBuffer, int start, int n) noexcept;
    // Side `side` of mix row `row` (a bus, or B + r the sends to return r) that the lane's stems go
    // into, at frame 0 of the sub-block; a piece's own row is cleared over the segment at first use.
    float* mixLine (RenderLane& lane, int row, int side) noexcept;
    // Side `side` of the engine's bus or return sends `row`, marked as fed over the sub-block.
    float* busLine (int row, int side) noexcept;
    void maskCymbalVoices() noexcept;
    // Hi-hat and cymbal band trackers.
    void attachBandTracker (Voice& voice, const PreparedPiece::Take& take) noexcept;
    void maskOlderVoices (int piece, const PreparedPiece::BandEnergies& energies,
                          float levelSquared) noexcept;
    void chokeBandSet (Voice& voice, float speed) noexcept;
    // The inputs xs[k] (n frames from the voice's life frame `frames`) of a band set's lanes
    // laneOf[k] go into its history.
    void recordBandInputs (BandSet& set, std::int32_t frames, const int* laneOf, const float* const* xs,
                           int count, int n) noexcept;
    // Brings the splitters of lanes laneOf[k] up to life frame `frames` where they have not run to
    // it: from a cleared state through the history (the whole of it from the voice's first frame,
    // to the bit; else its last bandHistoryFrames).
    void bringSplittersUpTo (BandSet& set, std::int32_t frames, const int* laneOf, int count) noexcept;
    // The same for the splitters of the lane sums `sums`: up to date when they last ran to `frames`
    // for the same sums, else from a cleared state through the history summed so.
    void bringSumsUpTo (BandSet& set, std::int32_t frames, const BandSet::Sums& sums) noexcept;
    // Whole-signal decay shapers of hi-hat, ride and cymbal voices (beside their band sets).
    void attachDecayShaper (Voice& voice, const PreparedPiece::Take& take) noexcept;
    // Shapes channel c of a voice in place; the channel's output power, or infinity while unknown;
    // marks where on the voice's grid it is silent in `silence`, when given.
    float shapeDecay (Voice& voice, int c, float* buffer, int n,
                      DecayShaper::Silence* silence = nullptr) noexcept;
    // The voice's energies in the shaper's four bands, scaled by its level and band gains squared.
    PreparedPiece::BandEnergies bandEnergies (const Voice& voice) const noexcept;
    // Natural voices: the slots of a prepared piece's natural part.
    int activeNaturalSlots (const PreparedPiece& piece) const noexcept;
    // A natural slot of the piece plays, or its stem delays still hold sound to let out.
    bool naturalSounding (const PreparedPiece& piece) const noexcept;
    // The retired piece at `index` leaves once its natural voices have ended (the last one takes its
    // place); true where it left.
    bool dropRetiredIfSilent (int index) noexcept;
    void renderNaturalSlots (RenderLane& lane, PreparedPiece& piece, int start, int length) noexcept;
    void stopNaturalSlots (PreparedPiece& piece) noexcept;
    // Starts a slot of the bank for prepared slot (group, take); null when there is nothing to play.
    Slot* startNaturalVoice (SlotBank& bank, int offset, int group, int take, const VoiceEnvelope* envelopes,
                             int note, float level, float ratio, float pitch, double fundamental,
                             const PitchSettings* setup, int naturalSetting, int pieceIndex) noexcept;
    // The natural-pitch job of a slot: one splice reader per source from the stream pool.
    bool startPitchJob (SlotBank& bank, Slot& slot, const Slot::Prepared& prepared,
                        const PitchSettings& setup, float pitch, double fundamental, int pieceIndex) noexcept;
    // The piece's pitch setup read under its sequence word, its mode off outside the natural-pitch
    // scope or with natural pitch off; false without a stream pool.
    bool readPitchSetup (int piece, PitchSettings& setup) noexcept;
    // The natural-pitch job of a pitched plain voice: one splice reader per stem with a sample;
    // `length` gets the job's alignment length. False (and counted) when refused.
    bool startVoicePitchJob (Voice& voice, const PreparedPiece& prepared, const PreparedPiece::Take& take,
                             const PitchSettings& setup, float pitch, std::int64_t& length) noexcept;
    // Cancels the job's stream requests and returns its readers and job to the stream pool.
    void releaseVoicePitchJob (Voice& voice) noexcept;
    void setupPitchReader (PitchReader& reader, const TakeSample& source, const PitchSettings& setup,
                           float pitch, double fundamental, Streamer::Slot* direct, Streamer::Slot* spliced,
                           StreamPool::PieceState* statistics) noexcept;
    static void releaseNaturalNote (SlotBank& bank, int note) noexcept;
    // The hit's natural path: true when a natural slot took the hit.
    bool startNaturalHit (PreparedPiece& prepared, int piece, int articulation, int alteration, int layer,
                          int take, int note, float level, bool released) noexcept;

    RenderState render{*kit, settings.sampleRate, settings.blockSize};

    // Between renders, off the audio thread: an offline render spreads each segment's per-piece
    // work over `threads` threads (the calling one included); 1 renders on the calling thread only
    // and takes no thread. Throws std::bad_alloc or std::system_error.
    void setRenderThreads (int threads);
    int renderThreads() const noexcept;
    // Segments shorter than this are rendered on the calling thread alone.
    static constexpr int spreadMinimumFrames = 16;
    // And segments of less work than this, in stem frames (a tracked voice's counted four times):
    // handing a segment to the crew and summing its mixes costs some tens of microseconds, the
    // work of about this many.
    std::uint64_t spreadMinimumWork = 16384;
    // While no stem or piece meter is on, a piece's voices are spread in units of this many (in
    // their order), so that one busy piece does not hold the segment up; else one unit per piece.
    static constexpr int spreadVoicesPerUnit = 2;

    // The spread render's records, made by setRenderThreads.
    struct SpreadUnit
    {
        std::int32_t piece = 0; // the piece, or the piece count for voices of none
        std::int32_t first = 0; // its voices in `voiceList`
        std::int32_t count = 0;
        bool slots = false; // it renders the piece's natural slots and its retired copies'
        std::uint64_t cost = 0;
    };
    struct Spread
    {
        std::unique_ptr<RenderCrew> crew;
        std::vector<RenderLane> lanes;          // per crew thread; lane 0 is unused (mainLane)
        std::vector<SpreadUnit> units;          // the segment's, piece after piece, in voice order
        std::vector<PieceMix> mixes;            // per unit
        std::vector<std::int32_t> order;        // the units, costliest first
        std::vector<std::int32_t> positionOf;   // per unit: where it stands in `order`
        std::vector<std::int32_t> pieceFirst;   // per piece: the first of its voices in `voiceOrder`
        std::vector<std::int32_t> pieceCount;   // its voices
        std::vector<std::uint64_t> pieceCost;   // of its natural slots
        std::vector<std::int32_t> voiceOrder;   // active voice indices, piece after piece, in order
        std::vector<Voice*> voiceList;          // the same voices
        std::vector<std::uint8_t> aliveInOrder; // per entry of `voiceOrder`: whether it still sounds
        std::vector<std::uint8_t> aliveByIndex; // the same per active voice index
        int unitCount = 0;
        int start = 0, length = 0;
        // The mixer's returns spread over the crew: the sub-block's outputs and frames, three
        // block-long scratch buffers per crew thread, and whether each return was quiet.
        float* const* mixerOut = nullptr;
        int mixerFrames = 0;
        std::vector<float> mixerScratch;
        std::vector<std::uint8_t> returnsQuiet;
    };
    Spread spread;

private:
    // The streamer and the natural voices' pool, then the mixer's and the render's records: made
    // from the kit and the settings while the pieces prepare.
    void makeStreaming();
    void buildRenderRecords();
    // Opens once makeStreaming has ended (or failed); natural-pitch building waits for it.
    std::latch streamingMade{1};
    // Where the natural-pitch preparation of a kick, snare or tom piece attaches.
    void attachNaturalPiece (PreparedPiece& prepared, int pieceIndex, LoadWorkers* workers) const;
};

// One bus per stem of every piece: a stem on "oh" or "room" takes the piece's close bus.
std::vector<std::vector<std::int32_t>> analysisBusPerPiece (const KitDescription& kit);

// Appends the enabled bands of an EQ setting to a stem cascade, designed at `sampleRate`.
void appendEqBands (Engine::EqCascade& cascade, const EqBands& bands, double sampleRate);
} // namespace halvek::sampler
