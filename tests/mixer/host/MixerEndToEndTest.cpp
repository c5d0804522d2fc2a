// The mixer host end to end through processBlock: a mix set into "mix", edited through mixer
// identifiers and published, changes the audio as its gains say, and undo takes it back; every
// block runs inside the allocation counter.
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
// Plays one kick through a real processor and measures how loud it comes out after mix edits. An
// edit goes through the mixer host into the plugin state; each playback then builds a new
// processor and kit, publishes the mixer and the kit to it, and renders the audio. Levels are
// compared with a reference taken from the same mix before the edit, so the tests need no absolute
// loudness. Undo acts on the state, and its effect is heard at the next playback.
mixer::ParameterAddress id (const char* text)
{
    const auto address = mixer::parseParameterId (text);
    EXPECT_TRUE (address.has_value()) << text;
    return address.value_or (mixer::ParameterAddress{});
}

double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

class MixerEndToEnd : public DrumProcessorTest
{
protected:
    static constexpr int frames = 24000;
    // Of the 24000 frames, the first and last 4800 are left out and 14400 are measured.
    static constexpr std::size_t from = 4800, to = 19200; // whole periods of every sine

    void SetUp() override
    {
        DrumProcessorTest::SetUp();
        mixKitPath = MixKit::writeBeside (env.root().getFullPathName().toStdString());
        host = std::make_unique<mixer::MixerHost> (mixer::MixerFields{state, state.mix, state.solo,
                                                                      state.outputs, state.mixLegacy,
                                                                      state.inserts, state.otherMixes},
                                                   playing);
        host->stereoOutputs = 2;
        // The owner names the output choices: an output value indexes this list.
        host->outputNames = {"Master", "Out 1", "Out 2"};
    }

    // A fresh processor and kit with the current mix, published as the kit host would: the mixer
    // first, then the kit. Answers the host channels of a kick at frame 0.
    std::vector<std::vector<float>> playKick()
    {
        auto processor = makeProcessor (512, MixKit::rate, 2); // two stereo pairs
        // The kit joins the earlier ones in the list instead of replacing them, so a kit handed
        // out before stays alive.
        kits.push_back (loadKit (mixKitPath, MixKit::rate));
        playing.kit = kits.back().get();
        ++playing.generation;
        // Set before publishing, so that the routing the host works out reaches this processor
        // before any audio is rendered.
        host->onPublished = [this, p = processor.get()]
        {
            p->outputs.stereoOutputs = host->stereoOutputs;
            p->outputs.monoOutputs = host->monoOutputs;
            for (std::size_t b = 0; b < p->outputs.busOutputNumbers.size(); ++b)
                p->outputs.busOutputNumbers[b] = host->busOutputs[b].load();
            for (std::size_t r = 0; r < p->outputs.returnOutputNumbers.size(); ++r)
                p->outputs.returnOutputNumbers[r] = host->returnOutputs[r].load();
            p->outputs.mainBus = host->masterOutput.load();
        };
        host->publish (*playing.kit);
        processor->kits.publish (playing.kit);
        auto out = run (*processor, frames, 512, {noteOn (0, MixKit::kickNote, 100)});
        // The callback holds a plain pointer to the processor, which is destroyed when this method
        // returns.
        host->onPublished = nullptr;
        return out;
    }

    // Each call plays the kick anew, so it reflects the state at that moment; it reads the first
    // channel of the master pair.
    double masterRms() { return rms (playKick()[0], from, to); }

    PluginState state{"TEST"};
    TestPlayingKit playing;
    std::string mixKitPath;
    std::unique_ptr<mixer::MixerHost> host;
};

// The "oh" bus muted: only the mono "close" bus reaches the master.
const juce::String closeOnly = R"({"Mixed": {"buses": {"oh": {"mute": true}}}})";

TEST_F (MixerEndToEnd, BusVolumeEditChangesTheLevelByItsDecibelsAndUndoTakesItBack)
{
    state.mix.set (closeOnly, "Set mix");
    const double reference = masterRms();
    // The levels below are divided by this one, so a silent reference would make the ratios
    // meaningless.
    ASSERT_GT (reference, 0.01);

    for (const float db : {-7.5f, 6.0f, -0.1f})
    {
        host->setValue (id ("bus:close.volume"), "Bus volume", db);
        EXPECT_EQ (state.undoLabels()[state.undoCount() - 1], "Bus volume");
        // As a check on the numbers, -7.5 dB should scale the level by about 0.42 and 6 dB by
        // about 2.
        EXPECT_NEAR (decibels (masterRms() / reference), db, 0.01) << db << " dB";
        // Takes back the volume edit but not the mix set before it, which also gives the next
        // round the same starting point.
        state.undo();
        EXPECT_NEAR (decibels (masterRms() / reference), 0.0, 0.01) << "after undoing " << db << " dB";
    }
}

TEST_F (MixerEndToEnd, MuteAndMinusSixtyAreSilentAndASendIsHeardOnItsReturn)
{
    struct Case
    {
        const char* what;
        juce::String mix;
        const char* id;
        float value;
        bool silent;
    };
    // With both buses muted, whatever still reaches the master has come through a send and its
    // return.
    const juce::String noBuses = R"({"Mixed": {"buses": {"oh": {"mute": true}, "close": {"mute": true}}}})";
    // The microphone case has its -60 in the mix text itself, so its edit merely sets the master
    // volume to 0 dB.
    const Case cases[] = {
        {"bus muted", closeOnly, "bus:close.mute", 1.0f, true},
        {"bus at -60 dB", closeOnly, "bus:close.volume", -60.0f, true},
        {"bus at -59.9 dB", closeOnly, "bus:close.volume", -59.9f, false},
        {"piece muted", closeOnly, "piece:kick.mute", 1.0f, true},
        {"master at -60 dB", closeOnly, "master.volume", -60.0f, true},
        {"microphone at -60 dB",
         R"({"Mixed": {"buses": {"oh": {"mute": true}}, "mics": {"kick.k_close": -60}}})", "master.volume",
         0.0f, true},
        {"buses muted, no send", noBuses, "piece:kick.send:plate", -60.0f, true},
        {"buses muted, send to plate", noBuses, "piece:kick.send:plate", 0.0f, false},
        {"buses muted, send to hall", noBuses, "piece:kick.send:hall", -6.0f, false},
    };
    for (const auto& c : cases)
    {
        // Replaces the whole mix, so an edit from the case before does not carry over.
        state.mix.set (c.mix, "Set mix");
        host->setValue (id (c.id), "Edit", c.value);
        const double level = masterRms();
        // The lowest volume has to mean silence and not a very small gain: -60 dB taken literally
        // would be 0.001, nearly the same as the -59.9 dB that must remain audible. The gap
        // between the two thresholds keeps the outcomes clearly apart.
        if (c.silent)
            EXPECT_LT (level, 1e-6) << c.what;
        else
            EXPECT_GT (level, 1e-4) << c.what;
    }
}

TEST_F (MixerEndToEnd, ABusRoutedToPairTwoLeavesTheMaster)
{
    state.mix.set (closeOnly, "Set mix");
    const double reference = masterRms();
    // 2 is the index of Out 2 in the list of names, and it is stored as out:2.
    host->setValue (id ("bus:close.output"), "Bus output", 2.0f);
    EXPECT_EQ (state.outputs.get(), "bus:close.output=out:2");
    const auto out = playKick();
    EXPECT_LT (rms (out[0], from, to), 1e-6);
    // Channels 0 and 1 are the first stereo pair, so channel 2 is the left side of the second. The
    // level must match the reference, since routing moves the bus without changing its gain.
    EXPECT_NEAR (decibels (rms (out[2], from, to) / reference), 0.0, 0.01);
    host->setValue (id ("bus:close.output"), "Bus output", 0.0f);
    // Index 0 is the master, which is the default and is stored as no entry at all.
    EXPECT_EQ (state.outputs.get(), "");
    EXPECT_NEAR (decibels (masterRms() / reference), 0.0, 0.01);
}
} // namespace
} // namespace halvek::drums::testing
