// What publication writes into an engine's mixer inputs: levels with -60 dB as silence, kit
// defaults, return offsets and mutes, envelope limits, pans of mono outputs, the solo count, the
// writer sequence and the natural-pitch switch (which auditions nothing).
#include "mixer/host/MixerHost.h"
#include "processor/state/PluginState.h"
#include "tests/mixer/support/MixKit.h"
#include "tests/mixer/support/TestPlayingKit.h"
#include "tests/processor/drum/DrumFixture.h"

#include <cmath>

namespace halvek::drums::testing
{
namespace
{
// A text that does not parse yields a default address instead of an error, so a misspelt id shows
// up only as a failed expectation further on.
mixer::ParameterAddress id (const std::string& text)
{
    return mixer::parseParameterId (text).value_or (mixer::ParameterAddress{});
}

class MixerPublication : public halvek::test::IsolatedTest
{
public:
    // The host gets the state's fields and the playing kit handed in. It is the last member
    // declared, so it is destroyed before the kit, the playing kit and the state.
    void SetUp() override
    {
        kit = loadKit (MixKit::write (env.root().getFullPathName().toStdString()), MixKit::rate);
        playing.kit = kit.get();
        host = std::make_unique<mixer::MixerHost> (mixer::MixerFields{state, state.mix, state.solo,
                                                                      state.outputs, state.mixLegacy,
                                                                      state.inserts, state.otherMixes},
                                                   playing);
        // The owner names the output choices: an output value indexes this list.
        host->outputNames = {"Master", "Out 1", "Out 2", "Mono 1", "Mono 2"};
    }

    // Reads the engine of the fixture's own kit, even while playing.kit points at another one.
    sampler::MixState& mix() { return kit->engine->mixState; }

    PluginState state{"TEST"};
    TestPlayingKit playing;
    std::unique_ptr<LoadedKit> kit;
    std::unique_ptr<mixer::MixerHost> host;
};

// The published form of a level at or below -60 dB. Infinities of the same sign compare equal, so
// EXPECT_EQ works on it.
constexpr float silent = -std::numeric_limits<float>::infinity();

TEST_F (MixerPublication, AnEmptyMixPublishesDefaultsAndTheKitsOwnValues)
{
    // A volume is set first so that the empty text after it is a real change: the 0 dB read below
    // must come from a publication that put the default back.
    state.mix.set (R"({"Mixed": {"master": {"volume": -1}}})");
    state.mix.set ({});
    EXPECT_EQ (mix().masterDb.load(), 0.0f);
    EXPECT_EQ (mix().busVolumeDb[1].load(), 0.0f);
    EXPECT_EQ (mix().busWidth[1].load(), 1.0f);
    // Sends default to silence, whereas volumes default to 0 dB.
    EXPECT_EQ (mix().busSendDb[0].load(), silent);
    EXPECT_EQ (mix().pieceSendDb[3].load(), silent);
    EXPECT_EQ (mix().returnLevelDb[0].load(), kit->kit.returns[0].volumeDb);
    // Without a pan in the mix the kit's own value goes out as it stands. A pan from the mix
    // changes its sign instead: 0.25 is published as -0.25.
    EXPECT_EQ (mix().busPan[1].load(), kit->kit.buses[1].pan);
    EXPECT_EQ (mix().stemLevelDb[0].load(), 0.0f);
    // The sequence is odd while a writer is open and even once it has ended.
    EXPECT_EQ (mix().sequence.load() % 2, 0);
}

TEST_F (MixerPublication, LevelsReturnsAndEnvelopesFollowTheirRules)
{
    struct Case
    {
        const char* what;
        const char* mixText;
        // Run after mixText has been published. The generic lambdas in the table are instantiated
        // with the fixture, which gives them access to mix().
        std::function<float (MixerPublication&)> read;
        float expected;
    };
    // The bus close has index 0 and oh 1; the return plate has 0 and hall 1. Send tables are flat:
    // the second piece or bus with the second of two returns is 1 * 2 + 1 = 3. The -60 and -59.9
    // dB rows pin both sides of the silence limit, and a hold of 9990 ms comes out as 10000, not
    // as written.
    const Case cases[] = {
        {"bus at -60 dB", R"({"Mixed": {"buses": {"oh": {"volume": -60}}}})",
         [] (auto& t) { return t.mix().busVolumeDb[1].load(); }, silent},
        {"bus at -59.9 dB", R"({"Mixed": {"buses": {"oh": {"volume": -59.9}}}})",
         [] (auto& t) { return t.mix().busVolumeDb[1].load(); }, -59.9f},
        {"microphone at -70 dB", R"({"Mixed": {"mics": {"snare.s_oh": -70}}})",
         [] (auto& t) { return t.mix().stemLevelDb[3].load(); }, silent},
        {"microphone at -3 dB", R"({"Mixed": {"mics": {"snare.s_oh": -3}}})",
         [] (auto& t) { return t.mix().stemLevelDb[3].load(); }, -3.0f},
        {"muted return", R"({"Mixed": {"returns": {"hall": {"volume": 3, "mute": true}}}})",
         [] (auto& t) { return t.mix().returnLevelDb[1].load(); }, silent},
        {"piece send", R"({"Mixed": {"pieces": {"snare": {"sends": {"hall": -12}}}}})",
         [] (auto& t) { return t.mix().pieceSendDb[3].load(); }, -12.0f},
        {"bus pre send", R"({"Mixed": {"buses": {"oh": {"sends": {"hall": {"level": -3, "pre": true}}}}}})",
         [] (auto& t) { return (float)t.mix().busSendPre[3].load(); }, 1.0f},
        {"hold 9990 ms", R"({"Mixed": {"buses": {"oh": {"hold": 9990}}}})",
         [] (auto& t) { return t.mix().stemEnvelope[1].holdMs.load(); }, 10000.0f},
        {"bus pan", R"({"Mixed": {"buses": {"oh": {"pan": 0.25}}}})",
         [] (auto& t) { return t.mix().busPan[1].load(); }, -0.25f},
        {"envelope off", R"({"Mixed": {"buses": {"close": {"env": false}}}})",
         [] (auto& t) { return (float)t.mix().stemEnvelope[0].on.load(); }, 0.0f},
    };
    for (const auto& c : cases)
    {
        state.mix.set (c.mixText);
        EXPECT_EQ (c.read (*this), c.expected) << c.what;
        // Clears the mix so that each case starts from defaults and no setting leaks into the next
        // one.
        state.mix.set ({});
    }
}

TEST_F (MixerPublication, AReturnAtMinusSixtyStaysSilentWhateverItsOffset)
{
    state.mix.set (R"({"Mixed": {"returns": {"plate": {"volume": -60}, "hall": {"volume": -10}}}})");
    // An offset is published by the call itself, without a new mix text. Silence is decided on the
    // mix's own volume before the offset is added, otherwise plate would come out at -60 + 6 = -54
    // dB. Hall gives -10 + 6 = -4 dB.
    host->setReturnOffset ("plate", 6.0f);
    host->setReturnOffset ("hall", 6.0f);
    EXPECT_EQ (mix().returnLevelDb[0].load(), silent);
    EXPECT_FLOAT_EQ (mix().returnLevelDb[1].load(), -4.0f);
    // An offset replaces the previous one and leaves the stored volume alone, so 0 brings hall
    // back to -10 dB.
    host->setReturnOffset ("hall", 0.0f);
    EXPECT_FLOAT_EQ (mix().returnLevelDb[1].load(), -10.0f);
}

TEST_F (MixerPublication, AMonoBusOnAMonoOutputIsNotPanned)
{
    host->stereoOutputs = 2;
    host->monoOutputs = 2;
    state.mix.set (R"({"Mixed": {"buses": {"close": {"pan": 0.5}}}})");
    EXPECT_EQ (mix().busPan[0].load(), -0.5f);
    // The value indexes outputNames: 3 is "Mono 1", stored as mono:1. The published number is the
    // same 3, two stereo outputs plus the first mono one.
    host->setValue (id ("bus:close.output"), "Output", 3.0f);
    EXPECT_EQ (state.outputs.get(), "bus:close.output=mono:1");
    // The mix still asks for 0.5; only the published pan is held at the centre while the bus goes
    // to a mono output.
    EXPECT_EQ (mix().busPan[0].load(), 0.0f);
    EXPECT_EQ (host->busOutputs[0].load(), 3);
    // Value 2 is "Out 2", a stereo output, so the pan that stayed in the mix is published again.
    host->setValue (id ("bus:close.output"), "Output", 2.0f);
    EXPECT_EQ (mix().busPan[0].load(), -0.5f);
}

TEST_F (MixerPublication, SoloingABusTwiceCountsItOnce)
{
    host->setValue (id ("bus:oh.solo"), "Solo", 1.0f);
    // Publishes the same solo a second time. The count has to be made anew from the set of soloed
    // buses; one that only added up would now be 2.
    host->republish();
    EXPECT_EQ (mix().soloedBuses.load(), 1);
    EXPECT_EQ (mix().busSolo[1].load(), 1);
    // The solo text holds the bare bus name, without the "bus:" of the parameter id.
    EXPECT_EQ (state.solo.get(), "oh");
    host->setValue (id ("bus:oh.solo"), "Solo", 0.0f);
    EXPECT_EQ (mix().soloedBuses.load(), 0);
}

TEST_F (MixerPublication, ANestedPublicationLeavesTheSequenceOddUntilTheOuterEnds)
{
    std::vector<int> seen;
    bool nested = false;
    // The hook runs three pushes in all: one for the outer publication, one from the hook of the
    // nested republish, and one after that republish returns while the outer writer is still open.
    host->onPublished = [&]
    {
        seen.push_back (mix().sequence.load());
        if (!nested)
        {
            // Must be set before the nested republish, which calls this same hook again; otherwise
            // the hook would recurse without end.
            nested = true;
            mix().beginWrite();
            host->republish(); // inside an outer writer
            seen.push_back (mix().sequence.load());
            mix().endWrite();
        }
    };
    host->republish();
    ASSERT_EQ (seen.size(), 3u);
    EXPECT_EQ (seen[0] % 2, 0); // the outer one has ended when its hook runs
    EXPECT_EQ (seen[1] % 2, 1);
    EXPECT_EQ (seen[2] % 2, 1);
    EXPECT_EQ (mix().sequence.load() % 2, 0);
}

TEST_F (MixerPublication, PitchModeDecidesTheNaturalMethod)
{
    // With support, modes 0 and 2 choose the natural method and mode 1 does not. Without support
    // even mode 2 publishes 0.
    struct Case
    {
        bool supported;
        const char* mode; // of the kick
        std::uint8_t natural;
    };
    for (const auto c : {Case{true, "0", 1}, Case{true, "1", 0}, Case{true, "2", 1}, Case{false, "2", 0}})
    {
        // A plain field that publishes nothing by itself; the mix text set next carries it to the
        // engine.
        host->naturalSupported = c.supported;
        // The mode is spliced in as a bare JSON number, for example {"piece:kick.pitchMode": 2}.
        state.mix.set (juce::String (R"({"Mixed": {}, "setup": {"piece:kick.pitchMode": )") + c.mode + "}}");
        EXPECT_EQ (mix().piecePitchSetup[0].natural.load(), c.natural) << c.supported << " mode " << c.mode;
        // Each piece's pitch setup has a sequence of its own, apart from that of the whole mix,
        // and it too must end even.
        EXPECT_EQ (mix().piecePitchSetup[0].sequence.load() % 2, 0u);
        state.mix.set ({});
    }
}

// The switch once also went out as the split audition (1: only each voice's attack), which cut
// every hi-hat and cymbal to its first milliseconds.
TEST_F (MixerPublication, TheNaturalPitchSwitchIsNoSplitAudition)
{
    // The switch goes on first and then off, so the second pass also shows that the published flag
    // is taken back.
    for (const bool on : {true, false})
    {
        host->naturalSupported = true;
        host->naturalPitch = on;
        // The two fields above are plain values, so the engine sees them only after this call.
        host->republish();
        EXPECT_EQ (mix().naturalPitchOn.load(), on ? 1 : 0);
        EXPECT_EQ (mix().naturalPitchSetting.load(), 0) << on;
    }
}

TEST_F (MixerPublication, OutputNumbersCoverEveryBusOfTheKit)
{
    // A kit of 70 mono buses whose one piece plays on the last.
    namespace fs = std::filesystem;
    // The second kit gets a folder of its own, which keeps it apart from the kit SetUp wrote into
    // the root.
    const fs::path folder = env.root().getChildFile ("wide").getFullPathName().toStdString();
    fs::create_directories (folder / "Samples");
    sampler::testing::KitJsonBuilder wide ("Wide Kit");
    for (int b = 0; b < 70; ++b)
        wide.bus (sampler::testing::busJson ("b" + std::to_string (b), false));
    // The piece's one microphone feeds b69, so the last bus is really in use.
    wide.piece (sampler::testing::pieceJson ("kick", "kick", {{"k", "b69"}}, {"std"}, 1, 1));
    wide.trigger (sampler::testing::triggerJson ("kick", "kick"))
        .mapping ("default", {{"kick", {MixKit::kickNote}}});
    sampler::testing::writeTextFile ((folder / "kit.json").string(), wide.json().dump());
    const auto wav = folder / "Samples" / "kick/std/v1_r1_k.wav";
    fs::create_directories (wav.parent_path());
    sampler::testing::writeWav (wav.string(), {std::vector<float> (4800, 0.25f)});
    auto wideKit = loadKit ((folder / "kit.json").string(), MixKit::rate);
    // From here on the host resolves bus names against the wide kit, which is how it can find b69
    // at all.
    playing.kit = wideKit.get();
    host->setValue (id ("bus:b69.output"), "Bus output", 2.0f);
    EXPECT_EQ (host->busOutputs[69].load(), 2);
    // The neighbours on both sides and the first return stay 0, which would show a number written
    // one place off or into the returns' outputs.
    EXPECT_EQ (host->busOutputs[68].load(), 0);
    EXPECT_EQ (host->busOutputs[70].load(), 0);
    EXPECT_EQ (host->returnOutputs[0].load(), 0);
    // wideKit is freed when this test ends, before the fixture's host is destroyed, so playing
    // must not be left pointing at it.
    playing.kit = kit.get();
}

TEST_F (MixerPublication, PiecePitchIsRoundedToHundredths)
{
    // 1.2351 * 100 = 123.51, which rounds to 124 and gives 1.24. Cutting off the digits instead
    // would give 1.23.
    state.mix.set (R"({"Mixed": {}, "setup": {"piece:snare.pitch": 1.2351}})");
    EXPECT_FLOAT_EQ (mix().piecePitch[1].load(), 1.24f);
}
} // namespace
} // namespace halvek::drums::testing
