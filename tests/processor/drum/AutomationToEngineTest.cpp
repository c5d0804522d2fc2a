// The automation slots reaching the engine's mixer values through processBlock: the conversion
// rules per target, only moved slots rewritten, and tables of another kit ignored.
#include "params/ids/MixerIds.h"
#include "tests/processor/drum/DrumFixture.h"

#include <cmath>
#include <limits>

namespace halvek::drums::testing
{
namespace
{
using mixer::What;
constexpr float minusInf = -std::numeric_limits<float>::infinity();
// Not zero, so that the table stamped with generation 0 in the last test differs from the kit.
constexpr std::uint64_t kitGeneration = 7;

// Buses: 0 "close" (mono), 1 "oh". Pieces: 0 kick, 1 crash, 2 hihat. Returns: 0 "verb", 1..4 "r2".."r5".
enum Scope { bus = 1, piece = 2, returnScope = 3 };

// One automation slot and its target. The slot number indexes both the table's targets and the
// processor's automation parameters, so publishTable and move must be given the same binding to
// meet.
struct Binding
{
    int slot;
    int scope;
    What what;
    int channel;
    int returnIndex;
    float start, end; // the target's range
    float plain;      // the host value, given as the plain value it converts to
};

// Builds the table entry by hand, so the tests need no resolving step. The range must equal the
// one move uses, or the host value would convert back to another plain value.
ResolvedTarget resolved (const Binding& b)
{
    ResolvedTarget t;
    t.active = true;
    t.scope = b.scope;
    t.what = (int) b.what;
    t.channelIndex = b.channel;
    // Only sends name a return here; the other bindings pass -1. For a return's own volume or
    // mute, the channel index selects the return.
    t.returnIndex = b.returnIndex;
    t.range = juce::NormalisableRange<float> (b.start, b.end);
    return t;
}

class AutomationToEngine : public DrumProcessorTest
{
protected:
    // The kit file is rewritten before the processor is made and the kit published. The generation
    // is stamped last, on the kit just published, so that tables carrying 7 are taken as belonging
    // to it.
    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        // The generated kit with five returns, to show that returns past the fourth take levels too.
        auto json = RenderKit::document();
        for (const char* id : { "r2", "r3", "r4", "r5" })
            json["returns"].push_back (sampler::testing::returnJson (id));
        sampler::testing::writeTextFile (kitPath(), json.dump (2));

        processor = makeProcessor (256);
        publish (*processor);
        kits.back()->generation = kitGeneration;
    }

    // Publishes a complete new table; slots without a binding keep a default target. Even with
    // identical bindings, a new table makes every slot apply again.
    void publishTable (const std::vector<Binding>& bindings, std::uint64_t generation = kitGeneration)
    {
        auto table = std::make_unique<ResolvedAutomation>();
        table->kitGeneration = generation;
        for (const auto& b : bindings)
            table->targets[(std::size_t) b.slot] = resolved (b);
        processor->automationTables.publish (std::move (table));
    }

    // Sets the slot as a host would, with a value from 0 to 1. For example -30 dB in the range -70
    // to 10 is sent as 40 / 80 = 0.5, and the processor has to convert it back.
    void move (const Binding& b, float plain)
    {
        const juce::NormalisableRange<float> range (b.start, b.end);
        processor->parameters.automation[(std::size_t) b.slot]->setValueNotifyingHost (range.convertTo0to1 (plain));
    }

    void renderBlock() { run (*processor, 256, 256); }

    // Returns the engine's own state by reference, so a test can also write to it in the role of
    // the mixer.
    sampler::MixState& mix() { return kits.back()->engine->mixState; }

    static float at (const sampler::MixState::Values<float>& values, std::size_t i) { return values[i].load(); }
    static int at (const sampler::MixState::Values<std::uint8_t>& values, std::size_t i) { return values[i].load(); }

    std::unique_ptr<DrumProcessor> processor;
};

// Sits at the very bottom of its range, where a volume becomes minus infinity instead of -70 dB.
const Binding busVolumeLow { 0, bus, What::volume, 0, -1, -70.0f, 10.0f, -70.0f };
const Binding busVolume { 1, bus, What::volume, 1, -1, -70.0f, 10.0f, -30.0f };
// Pan changes sign on its way to the engine: 0.5 here is expected as -0.5 there.
const Binding busPan { 2, bus, What::pan, 1, -1, -1.0f, 1.0f, 0.5f };
const Binding busMute { 3, bus, What::mute, 0, -1, 0.0f, 1.0f, 1.0f };
const Binding busSolo { 4, bus, What::solo, 1, -1, 0.0f, 1.0f, 1.0f };
// Has more decimals than the engine receives: pitch is rounded to hundredths, so 1.23456 arrives
// as 1.23.
const Binding piecePitch { 5, piece, What::pitch, 1, -1, -12.0f, 12.0f, 1.23456f };
const Binding pieceSend { 6, piece, What::send, 2, 1, -70.0f, 10.0f, -6.0f };
const Binding fifthReturnVolume { 7, returnScope, What::volume, 4, -1, -70.0f, 10.0f, -12.0f };
const Binding fourthReturnVolume { 8, returnScope, What::volume, 3, -1, -70.0f, 10.0f, -12.0f };
const Binding returnMute { 9, returnScope, What::mute, 2, -1, 0.0f, 1.0f, 1.0f };
const Binding pieceMute { 10, piece, What::mute, 0, -1, 0.0f, 1.0f, 1.0f };
// Lies 5 dB above the bottom of its range and still has to arrive as minus infinity, so a send is
// silenced before the range ends.
const Binding busSendLow { 11, bus, What::send, 0, 0, -70.0f, 10.0f, -65.0f };
const Binding busWidth { 12, bus, What::width, 1, -1, 0.0f, 1.0f, 0.25f };

const std::vector<Binding> allBindings { busVolumeLow, busVolume, busPan,  busMute,   busSolo,    piecePitch, pieceSend,
                                         fifthReturnVolume, fourthReturnVolume, returnMute, pieceMute, busSendLow, busWidth };

// All slots move before a single block is rendered, so one processBlock call has to apply every
// kind of target.
TEST_F (AutomationToEngine, MovedSlotsReachTheMixerValuesByTheirRules)
{
    publishTable (allBindings);
    for (const auto& b : allBindings)
        move (b, b.plain);
    renderBlock();

    auto& m = mix();
    EXPECT_EQ (at (m.busVolumeDb, 0), minusInf);
    EXPECT_FLOAT_EQ (at (m.busVolumeDb, 1), -30.0f);
    EXPECT_FLOAT_EQ (at (m.busPan, 1), -0.5f);
    EXPECT_FLOAT_EQ (at (m.busWidth, 1), 0.25f);
    EXPECT_EQ (at (m.busMute, 0), 1);
    // Bus 1 has no mute binding: its neighbour's mute must not spill over.
    EXPECT_EQ (at (m.busMute, 1), 0);
    EXPECT_EQ (at (m.busSolo, 1), 1);
    // A count of soloed buses kept beside the switches; it has to change together with them.
    EXPECT_EQ (m.soloedBuses.load(), 1);
    EXPECT_EQ (at (m.piecePitch, 1), 1.23f);
    // Sends lie in one flat array with five returns per piece, so piece 2 to return 1 is at index
    // 11. A stride of four would hit another entry.
    EXPECT_FLOAT_EQ (at (m.pieceSendDb, 2 * 5 + 1), -6.0f);
    EXPECT_EQ (at (m.busSendDb, 0 * 5 + 0), minusInf);
    EXPECT_EQ (at (m.pieceMute, 0), 1);
    EXPECT_FLOAT_EQ (at (m.returnLevelDb, 3), -12.0f);
    EXPECT_FLOAT_EQ (at (m.returnLevelDb, 4), -12.0f) << "every return the engine renders takes its level";
    // A muted return has no switch of its own in these values; the mute shows as a level of minus
    // infinity.
    EXPECT_EQ (at (m.returnLevelDb, 2), minusInf);
    // The sequence is even when no publication is open, so an odd value here would mean that the
    // block left one unfinished.
    EXPECT_EQ (m.sequence.load() % 2, 0) << "the publication was closed";
}

// The slots and the mixer write the same values, and the later change wins. A slot that stands
// still must therefore not be written again in each block.
TEST_F (AutomationToEngine, OnlySlotsWhoseHostValueMovedAreWrittenAgain)
{
    publishTable ({ busVolume, busSolo, returnMute });
    move (busVolume, -30.0f);
    move (busSolo, 1.0f);
    move (returnMute, 0.0f);
    renderBlock();

    // The mixer changes the bus level; an unmoved slot leaves it alone.
    mix().busVolumeDb[1].store (-3.0f);
    // Set while the return is not muted. This is the level that must come back after the mute
    // below, so it differs from the starting level of 0.
    mix().returnLevelDb[2].store (-9.0f);
    renderBlock();
    EXPECT_FLOAT_EQ (at (mix().busVolumeDb, 1), -3.0f);

    // Only two of the three slots move; the solo slot keeps its value from the first block.
    move (busVolume, -20.0f);
    move (returnMute, 1.0f);
    renderBlock();
    EXPECT_FLOAT_EQ (at (mix().busVolumeDb, 1), -20.0f);
    EXPECT_EQ (at (mix().returnLevelDb, 2), minusInf);

    // Unmuting brings the return's level back; the solo count follows the switch both ways.
    move (returnMute, 0.0f);
    move (busSolo, 0.0f);
    renderBlock();
    EXPECT_FLOAT_EQ (at (mix().returnLevelDb, 2), -9.0f);
    EXPECT_EQ (at (mix().busSolo, 1), 0);
    EXPECT_EQ (mix().soloedBuses.load(), 0);

    // A newer table applies every slot again.
    mix().busVolumeDb[1].store (-3.0f);
    // No slot moves here, yet the new table brings back the slot's last value of -20 over the
    // mixer's -3. The solo slot is off and is applied as off once more, which must not push the
    // count below zero.
    publishTable ({ busVolume, busSolo, returnMute });
    renderBlock();
    EXPECT_FLOAT_EQ (at (mix().busVolumeDb, 1), -20.0f);
    EXPECT_EQ (mix().soloedBuses.load(), 0);
}

// The generation ties a table to the kit it was resolved for. Its indices could mean other
// channels in another kit, so a mismatch must leave every mixer value alone.
TEST_F (AutomationToEngine, TablesOfAnotherKitAreIgnored)
{
    // Tries a newer generation, 8, and then 0. In the second round the slots already hold their
    // values, but an accepted table would still apply them all.
    for (const std::uint64_t generation : { kitGeneration + 1, std::uint64_t (0) })
    {
        publishTable (allBindings, generation);
        for (const auto& b : allBindings)
            move (b, b.plain);
        renderBlock();

        auto& m = mix();
        // Zero is the value the kit starts with, while each binding checked here would have
        // written something else.
        EXPECT_FLOAT_EQ (at (m.busVolumeDb, 0), 0.0f) << generation;
        EXPECT_FLOAT_EQ (at (m.busPan, 1), 0.0f) << generation;
        EXPECT_EQ (at (m.busMute, 0), 0) << generation;
        EXPECT_EQ (m.soloedBuses.load(), 0) << generation;
        EXPECT_FLOAT_EQ (at (m.piecePitch, 1), 0.0f) << generation;
        EXPECT_FLOAT_EQ (at (m.returnLevelDb, 2), 0.0f) << generation;
    }
}
} // namespace
} // namespace halvek::drums::testing
