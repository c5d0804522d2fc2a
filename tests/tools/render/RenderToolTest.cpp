// The render tool end to end: the demo generator's kit and a MIDI file of spaced hits become a WAV
// whose onsets are the file's notes, at any rate and block size; the real-time factor is printed,
// --outputs writes one file per kit bus, a render plays on until its tails have ended, and every
// preload size renders the same offline. The demo kit carries the product skin where the editor
// looks for a kit's skin.
#include "kit/testing/KitJson.h"
#include "sampler/samples/testing/WavWriter.h"
#include "skin/model/SkinReader.h"
#include "tests/support/AudioFile.h"
#include "tests/support/OddFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sched.h>
#include <string>

namespace halvek::test
{
namespace
{
juce::String renderTool()
{
    return buildProgram (HALVEK_RENDER_TOOL);
}
juce::String renderDemo()
{
    return buildProgram (HALVEK_RENDER_DEMO);
}

// Frames where the signal rises above -60 dB after at least 50 ms below it.
std::vector<int> onsets (const juce::AudioBuffer<float>& audio, double rate)
{
    std::vector<int> found;
    const int quietNeeded = (int)(0.05 * rate);
    int quiet = quietNeeded;
    const float* left = audio.getReadPointer (0);
    for (int f = 0; f < audio.getNumSamples(); ++f)
    {
        const float x = std::abs (left[f]);
        if (x > 1e-3f && quiet >= quietNeeded)
            found.push_back (f);
        quiet = x <= 1e-3f ? quiet + 1 : 0;
    }
    return found;
}

class RenderToolTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        const auto made = runProgram ({renderDemo(), env.root().getFullPathName()});
        ASSERT_EQ (made.exitCode, 0) << made.output;
    }

    juce::String path (const char* name) const { return env.root().getChildFile (name).getFullPathName(); }

    // Takes the demo kit's two reverb returns out. Nothing sends to them unless a send is turned
    // up, so the master is the same byte for byte without them, and their convolution is nearly
    // all of a render's time under the sanitizers. The --outputs tests keep them and write each to
    // a file of its own.
    void dropReturns() const
    {
        const auto kitFile = env.root().getChildFile ("kit/kit.json");
        auto kit = juce::JSON::parse (kitFile.loadFileAsString());
        ASSERT_NE (kit.getDynamicObject(), nullptr);
        kit.getDynamicObject()->setProperty ("returns", juce::Array<juce::var>());
        ASSERT_TRUE (kitFile.replaceWithText (juce::JSON::toString (kit)));
    }
};

// A rate and a block size; each pair is a test of its own (a single-frame block at 96 kHz is half a
// million blocks, the longest of them under the sanitizers).
struct RateAndBlock
{
    double rate;
    int block;
};

class RenderToolRates : public RenderToolTest, public ::testing::WithParamInterface<RateAndBlock>
{
};

TEST_P (RenderToolRates, OnsetsOfTheWavAreTheNotesOfTheMidiFile)
{
    const auto c = GetParam();
    dropReturns();
    const auto out = env.root().getChildFile ("hits-" + juce::String ((int)c.rate) + ".wav");
    const auto run =
        runProgram ({renderTool(), "--rate", juce::String (c.rate), "--block", juce::String (c.block),
                     path ("kit/kit.json"), path ("hits.mid"), out.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.contains (" x real time")) << run.output;

    const auto audio = readAudioFile (out);
    ASSERT_EQ (audio.getNumChannels(), 2);
    // The hits are one second apart from 0.25 s on; their samples start with a ramp from 0.
    const auto found = onsets (audio, c.rate);
    ASSERT_EQ (found.size(), 5u) << c.rate << " Hz: " << ::testing::PrintToString (found);
    for (std::size_t i = 0; i < found.size(); ++i)
    {
        const double expected = (0.25 + (double)i) * c.rate;
        EXPECT_NEAR (found[i], expected, 0.001 * c.rate) << c.rate << " Hz, hit " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndBlocks, RenderToolRates,
    ::testing::Values (RateAndBlock{48000.0, 300}, RateAndBlock{44100.0, 4096}, RateAndBlock{96000.0, 1}),
    [] (const auto& info)
    { return std::to_string ((int)info.param.rate) + "Hz_block" + std::to_string (info.param.block); });

// A demo kit installed in place of a product kit takes its name, so that the program lists it once
// (by the product kit's name) and not also by the demo's own.
TEST_F (RenderToolTest, TheDemoKitTakesTheNameItIsInstalledUnder)
{
    const auto nameIn = [] (const juce::File& folder)
    {
        return juce::JSON::parse (folder.getChildFile ("kit/kit.json").loadFileAsString())
            .getProperty ("name", {})
            .toString();
    };
    EXPECT_EQ (nameIn (env.root()), "Render Demo");
    const auto named = env.root().getChildFile ("named");
    const auto made = runProgram ({renderDemo(), named.getFullPathName(), "--name", "TeskGroove"});
    ASSERT_EQ (made.exitCode, 0) << made.output;
    EXPECT_EQ (nameIn (named), "TeskGroove");
    const auto wrong = runProgram ({renderDemo(), named.getFullPathName(), "--title", "X"});
    EXPECT_EQ (wrong.exitCode, 2);
}

TEST_F (RenderToolTest, GrooveModePlaysTheFileTwiceAtTheGivenOrNamedTempo)
{
    // hits.mid at 96 ticks per quarter: hits at ticks 48 + 192 i, the last note ending at 840,
    // off the beat, so the loop is the beat after the last hit, 864 ticks. At 60 BPM a tick is
    // 1/96 s, whatever tempo the file itself says.
    dropReturns();
    env.root().getChildFile ("hits.mid").copyFileTo (env.root().getChildFile ("hits 60bpm.mid"));
    const std::pair<juce::StringArray, const char*> variants[] = {{{"--tempo", "60"}, "hits.mid"},
                                                                  {{}, "hits 60bpm.mid"}};
    for (const auto& [options, midi] : variants)
    {
        const auto out = env.root().getChildFile ("groove.wav");
        juce::StringArray arguments{renderTool(), "--block", "300", "--groove"};
        arguments.addArray (options);
        arguments.addArray (juce::StringArray{path ("kit/kit.json"), path (midi), out.getFullPathName()});
        const auto run = runProgram (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output << arguments.joinIntoString (" ");

        const auto found = onsets (readAudioFile (out), 48000.0);
        ASSERT_EQ (found.size(), 10u) << ::testing::PrintToString (found);
        for (std::size_t i = 0; i < found.size(); ++i)
        {
            const double seconds = (48.0 + 192.0 * (double)(i % 5) + 864.0 * (double)(i / 5)) / 96.0;
            EXPECT_NEAR (found[i], seconds * 48000.0, 48.0) << "hit " << i;
        }
    }
    const auto refused = runProgram (
        {renderTool(), "--tempo", "60", path ("kit/kit.json"), path ("hits.mid"), path ("x.wav")});
    EXPECT_EQ (refused.exitCode, 2);
}

TEST_F (RenderToolTest, OutputsWritesEveryBusToItsOwnPairAndLeavesItOutOfTheMaster)
{
    const auto out = env.root().getChildFile ("multi.wav");
    const auto run = runProgram (
        {renderTool(), "--outputs", path ("kit/kit.json"), path ("hits.mid"), out.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto master = readAudioFile (out);
    const auto close = readAudioFile (out.getSiblingFile ("multi-close.wav"));
    const auto overhead = readAudioFile (out.getSiblingFile ("multi-oh.wav"));
    ASSERT_GT (master.getNumSamples(), 0);
    EXPECT_EQ (master.getMagnitude (0, master.getNumSamples()), 0.0f);
    EXPECT_GT (close.getMagnitude (0, close.getNumSamples()), 0.05f);
    EXPECT_GT (overhead.getMagnitude (0, overhead.getNumSamples()), 0.01f);
    EXPECT_EQ (onsets (close, 48000.0).size(), 5u);
    // Nothing sends to the returns: their reverbs stay silent (which lets the other renders leave
    // them out).
    for (const char* id : {"reverb_short", "reverb_long"})
    {
        const auto wet = readAudioFile (out.getSiblingFile (juce::String ("multi-") + id + ".wav"));
        ASSERT_EQ (wet.getNumSamples(), master.getNumSamples()) << id;
        EXPECT_EQ (wet.getMagnitude (0, wet.getNumSamples()), 0.0f) << id;
    }
}

// --threads reaches the engine (by default the cores the tool may run on); a render gives the same
// master whatever the count; a count that is not one from 1 to 256 is refused.
TEST_F (RenderToolTest, ThreadsOptionSetsTheRenderThreadsAndEveryCountRendersTheSame)
{
    dropReturns();
    cpu_set_t set;
    CPU_ZERO (&set);
    ASSERT_EQ (::sched_getaffinity (0, sizeof (set), &set), 0);
    const int cores = std::clamp (CPU_COUNT (&set), 1, 256);
    struct Case
    {
        juce::StringArray options;
        int threads;
    };
    const Case cases[] = {{{"--threads", "1"}, 1}, {{"--threads", "3"}, 3}, {{}, cores}};
    std::vector<juce::AudioBuffer<float>> masters;
    for (const auto& c : cases)
    {
        juce::StringArray arguments{renderTool()};
        arguments.addArray (c.options);
        arguments.addArray (juce::StringArray{path ("kit/kit.json"), path ("hits.mid"), path ("t.wav")});
        const auto run = runProgram (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_TRUE (run.output.contains ("threads: " + juce::String (c.threads) + " (")) << run.output;
        masters.push_back (readAudioFile (env.root().getChildFile ("t.wav")));
    }
    ASSERT_GT (masters[0].getMagnitude (0, masters[0].getNumSamples()), 0.05f);
    for (std::size_t k = 1; k < masters.size(); ++k)
    {
        ASSERT_EQ (masters[k].getNumSamples(), masters[0].getNumSamples());
        float peak = 0.0f;
        for (int c = 0; c < masters[0].getNumChannels(); ++c)
            for (int f = 0; f < masters[0].getNumSamples(); ++f)
                peak = std::max (peak, std::abs (masters[k].getSample (c, f) - masters[0].getSample (c, f)));
        EXPECT_LT (peak, 1e-5f) << k;
    }
    for (const char* wrong : {"0", "-2", "257", "3x", "many"})
    {
        const auto run = runProgram (
            {renderTool(), "--threads", wrong, path ("kit/kit.json"), path ("hits.mid"), path ("x.wav")});
        EXPECT_EQ (run.exitCode, 2) << wrong;
        EXPECT_TRUE (run.output.contains (juce::String ("--threads: \"") + wrong + "\"")) << run.output;
    }
}

// Renames the kit's bus "oh" (and what its stems send to it) to `id`.
void renameOverheadBus (const juce::File& kitFile, const juce::String& id)
{
    auto kit = juce::JSON::parse (kitFile.loadFileAsString());
    for (auto& bus : *kit["buses"].getArray())
        if (bus["id"] == "oh")
            bus.getDynamicObject()->setProperty ("id", id);
    for (auto& piece : *kit["pieces"].getArray())
        for (auto& stem : *piece["stems"].getArray())
            if (stem["bus"] == "oh")
                stem.getDynamicObject()->setProperty ("bus", id);
    ASSERT_TRUE (kitFile.replaceWithText (juce::JSON::toString (kit)));
}

TEST_F (RenderToolTest, OutputNamesFromBusIdsStayInTheOutputFolderAndReplaceFilesOnlyWhenComplete)
{
    // A bus id naming a path outside the output folder once deleted and overwrote that file.
    const auto outside = env.root().getChildFile ("x.wav");
    ASSERT_TRUE (outside.replaceWithText ("keep me"));
    renameOverheadBus (env.root().getChildFile ("kit/kit.json"), "/../../x");
    const auto folder = env.root().getChildFile ("renders");
    ASSERT_TRUE (folder.createDirectory());
    const auto out = folder.getChildFile ("multi.wav");
    ASSERT_TRUE (out.replaceWithText ("an older render"));
    const auto run = runProgram (
        {renderTool(), "--outputs", path ("kit/kit.json"), path ("hits.mid"), out.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (outside.loadFileAsString(), "keep me");
    const auto overhead = readAudioFile (folder.getChildFile ("multi-_.._.._x.wav"));
    EXPECT_GT (overhead.getMagnitude (0, overhead.getNumSamples()), 0.01f);
    // The master, the two buses and the kit's two reverb returns.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5);
}

TEST_F (RenderToolTest, SpecialFilesAsMidiOrMixAreRefusedAtOnceWithPathAndProblem)
{
    // A FIFO hung the tool, a link to /dev/zero aborted it, a sparse file was read whole.
    for (const auto& [what, make] : specialFiles())
    {
        const auto special =
            env.root().getChildFile (juce::String ("special-") +
                                     juce::String (what).retainCharacters ("abcdefghijklmnopqrstuvwxyz05"));
        ASSERT_TRUE (make (special)) << what;
        const auto problem =
            juce::String (what).contains ("sparse") ? ": larger than " : ": not a regular file";
        const juce::StringArray runs[] = {
            {renderTool(), path ("kit/kit.json"), special.getFullPathName(), path ("x.wav")},
            {renderTool(), "--groove", path ("kit/kit.json"), special.getFullPathName(), path ("x.wav")},
            {renderTool(), "--mix", special.getFullPathName(), path ("kit/kit.json"), path ("hits.mid"),
             path ("x.wav")},
        };
        for (const auto& arguments : runs)
        {
            const auto run = runProgram (arguments);
            EXPECT_EQ (run.exitCode, 1) << what << ": " << run.output;
            EXPECT_TRUE (run.output.contains (special.getFullPathName() + problem))
                << what << ": " << run.output;
        }
    }
}

// A one-track file with the division given holding `count` notes `delta` ticks in (a delta of at
// most four bytes), never released.
juce::MemoryBlock oneNoteMidi (std::uint32_t delta, int division, int count = 1, std::uint8_t note = 36)
{
    juce::MemoryOutputStream out;
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (0);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian ((short)division);
    std::vector<std::uint8_t> track;
    for (int shift = 21; shift > 0; shift -= 7)
        if ((delta >> shift) != 0)
            track.push_back ((std::uint8_t) (0x80 | ((delta >> shift) & 0x7f)));
    track.push_back ((std::uint8_t) (delta & 0x7f));
    for (const std::uint8_t b : {(std::uint8_t)0x99, note, (std::uint8_t)100})
        track.push_back (b);
    for (int n = 1; n < count; ++n)
        for (const std::uint8_t b : {(std::uint8_t)0x00, (std::uint8_t)0x99, note, (std::uint8_t)100})
            track.push_back (b);
    for (const std::uint8_t b : {0x00, 0xff, 0x2f, 0x00})
        track.push_back (b);
    out.write ("MTrk", 4);
    out.writeIntBigEndian ((int)track.size());
    out.write (track.data(), track.size());
    return out.getMemoryBlock();
}

TEST_F (RenderToolTest, AFileLongerThanAnHourIsRefusedAndSaysSoAsAreDivisionZeroAndCrowdedMoments)
{
    dropReturns();
    // 30-odd bytes with one note 2^28 ticks in once wrote gigabytes; division 0 rendered 48 minutes.
    const auto far = env.root().getChildFile ("far.mid");
    ASSERT_TRUE (far.replaceWithData (oneNoteMidi ((1u << 28) - 1, 96).getData(),
                                      oneNoteMidi ((1u << 28) - 1, 96).getSize()));
    const auto zero = env.root().getChildFile ("zero.mid");
    ASSERT_TRUE (zero.replaceWithData (oneNoteMidi (96, 0).getData(), oneNoteMidi (96, 0).getSize()));
    const auto dense = env.root().getChildFile ("dense.mid");
    ASSERT_TRUE (
        dense.replaceWithData (oneNoteMidi (96, 96, 2000).getData(), oneNoteMidi (96, 96, 2000).getSize()));
    const auto near = env.root().getChildFile ("near.mid");
    ASSERT_TRUE (near.replaceWithData (oneNoteMidi (96, 96).getData(), oneNoteMidi (96, 96).getSize()));
    struct Case
    {
        juce::StringArray options;
        juce::File midi;
        juce::String says;
    };
    const Case cases[] = {{{}, far, ": longer than 3600 s, the most a render plays"},
                          {{"--groove"}, far, ": longer than 3600 s, the most a render plays"},
                          {{}, zero, ": not a readable MIDI file (division 0)"},
                          {{"--groove"}, zero, ": "},
                          {{}, dense, ": more than 1024 events at one moment"}};
    for (const auto& c : cases)
    {
        juce::StringArray arguments{renderTool()};
        arguments.addArray (c.options);
        arguments.addArray (
            juce::StringArray{path ("kit/kit.json"), c.midi.getFullPathName(), path ("long.wav")});
        const auto run = runProgram (arguments);
        EXPECT_EQ (run.exitCode, 1) << arguments.joinIntoString (" ") << ": " << run.output;
        EXPECT_TRUE (run.output.contains (c.midi.getFullPathName() + c.says)) << run.output;
        EXPECT_FALSE (env.root().getChildFile ("long.wav").exists());
    }
    // Half a second in at 120 BPM: the note plays there.
    const auto run =
        runProgram ({renderTool(), path ("kit/kit.json"), near.getFullPathName(), path ("near.wav")});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto found = onsets (readAudioFile (env.root().getChildFile ("near.wav")), 48000.0);
    ASSERT_EQ (found.size(), 1u);
    EXPECT_NEAR (found[0], 24000, 48);
}

// A kit of a long-ringing crash and a dry kick on one mono bus, with a held roll on the kick.
class RenderToolTails : public IsolatedTest
{
protected:
    static constexpr double rate = 48000.0;
    static constexpr int crashFrames = 192000, kickFrames = 12000; // 4 s and 0.25 s
    static constexpr int hitFrame = 24000;                         // half a second in at 120 BPM
    static constexpr std::uint8_t kickNote = 36, rollNote = 35, crashNote = 49;

    void SetUp() override
    {
        using namespace sampler::testing;
        KitJsonBuilder kit ("Tail Kit");
        kit.bus (busJson ("close", false));
        kit.piece (pieceJson ("crash", "cymbal", {{"close", "close"}}, {"std"}, 1, 1));
        kit.piece (pieceJson ("kick", "kick", {{"close", "close"}}, {"std"}, 1, 1));
        auto roll = triggerJson ("kick_roll", "kick", "flam");
        roll["roll"] = {{"division", 8}, {"perSecond", 16}, {"weakHandDb", 0}};
        kit.trigger (triggerJson ("crash", "crash")).trigger (triggerJson ("kick", "kick")).trigger (roll);
        kit.mapping ("default", {{"crash", {crashNote}}, {"kick", {kickNote}}, {"kick_roll", {rollNote}}});
        writeTextFile (path ("kit.json").toStdString(), kit.text());
        WavSpec spec;
        spec.bits = 24;
        spec.rate = rate;
        // Noise under a decay of 6 s (the crash) or 0.2 s (the kick), faded to silence at its end.
        const auto hit = [] (int frames, double t60, std::uint32_t seed)
        {
            std::vector<float> x ((std::size_t)frames);
            for (int f = 0; f < frames; ++f)
            {
                seed = seed * 1664525u + 1013904223u;
                const double u = (double)(seed >> 8) / 8388608.0 - 1.0;
                const double end = std::min (1.0, (frames - f) / (0.05 * rate));
                x[(std::size_t)f] = (float)(0.5 * u * end * std::pow (10.0, -3.0 * f / rate / t60));
            }
            return x;
        };
        const auto samples = env.root().getChildFile ("Samples");
        ASSERT_TRUE (samples.getChildFile ("crash/std").createDirectory());
        ASSERT_TRUE (samples.getChildFile ("kick/std").createDirectory());
        writeWav (samples.getChildFile ("crash/std/v1_r1_close.wav").getFullPathName().toStdString(),
                  {hit (crashFrames, 6.0, 1)}, spec);
        writeWav (samples.getChildFile ("kick/std/v1_r1_close.wav").getFullPathName().toStdString(),
                  {hit (kickFrames, 0.2, 2)}, spec);
    }

    juce::String path (const char* name) const { return env.root().getChildFile (name).getFullPathName(); }

    // Renders one held note half a second in, with the tool's further options; answers the master.
    juce::AudioBuffer<float> renderNote (std::uint8_t note, juce::String& output,
                                         const juce::StringArray& options = {})
    {
        const auto midi = env.root().getChildFile ("note.mid");
        const auto bytes = oneNoteMidi (96, 96, 1, note);
        EXPECT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));
        juce::StringArray arguments{renderTool()};
        arguments.addArray (options);
        arguments.addArray (juce::StringArray{path ("kit.json"), midi.getFullPathName(), path ("out.wav")});
        const auto run = runProgram (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        output = run.output;
        return readAudioFile (env.root().getChildFile ("out.wav"));
    }
};

// Renders stopped 2 s after the last event, cutting a ringing cymbal; now they play until every
// voice has ended and the output has stayed under -120 dBFS for a block, or 30 s past the last
// event.
TEST_F (RenderToolTails, ARenderPlaysUntilEveryVoiceHasEndedAndTheOutputIsSilent)
{
    juce::String output;
    const auto crash = renderNote (crashNote, output);
    // The crash's whole decay, to the end of its sample, and then a silent block.
    ASSERT_GE (crash.getNumSamples(), hitFrame + crashFrames + 512) << output;
    EXPECT_LE (crash.getNumSamples(), hitFrame + crashFrames + 2048) << output;
    EXPECT_GT (crash.getMagnitude (0, hitFrame + crashFrames - 9600, 4800), 0.002f);
    EXPECT_LT (crash.getMagnitude (0, crash.getNumSamples() - 512, 512), 1e-6f);
    EXPECT_TRUE (output.contains ("rendered " + juce::String ((double)crash.getNumSamples() / rate, 2) +
                                  " s of audio"))
        << output;

    // A dry kick ends soon after its hit.
    const auto kick = renderNote (kickNote, output);
    ASSERT_GE (kick.getNumSamples(), hitFrame + kickFrames) << output;
    EXPECT_LE (kick.getNumSamples(), hitFrame + kickFrames + 2048) << output;
    EXPECT_GT (kick.getMagnitude (0, hitFrame, 480), 0.1f);

    // A roll held to the end of the file plays on for 30 s after its note, and no longer.
    const auto roll = renderNote (rollNote, output);
    EXPECT_EQ (roll.getNumSamples(), hitFrame + 1 + (int)(30.0 * rate)) << output;
    EXPECT_GT (roll.getMagnitude (0, roll.getNumSamples() - 24000, 24000), 0.1f);
}

// The heads only cover the disk's latency while a live render plays them: offline, every streamed
// read is waited for, so the crash's 4 s render the same whatever the preload (heads and streamed
// tails meet within a few 24-bit steps), and the tool takes the smallest heads unless told.
TEST_F (RenderToolTails, EveryPreloadRendersTheSameOfflineAndTheSmallestIsTheDefault)
{
    // The instrument's saved preload is the user's live setting: the tool neither takes it nor
    // changes it.
    const auto config = env.appConfigFile();
    ASSERT_TRUE (config.getParentDirectory().createDirectory());
    ASSERT_TRUE (config.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>
<APPCONFIG defaultPreloadFrames="65536"/>)"));
    juce::String output;
    const auto smallest = renderNote (crashNote, output);
    EXPECT_TRUE (output.contains ("heads of 16384 frames")) << output;
    const auto saved = juce::parseXML (config);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("defaultPreloadFrames"), "65536");
    ASSERT_GE (smallest.getNumSamples(), hitFrame + crashFrames) << output;
    // The end of the decay lies far past every head: only the stream played it.
    EXPECT_GT (smallest.getMagnitude (0, hitFrame + crashFrames - 9600, 4800), 0.002f);
    for (const char* frames : {"16384", "32768", "65536"})
    {
        const auto other = renderNote (crashNote, output, {"--preload", frames});
        EXPECT_TRUE (output.contains (juce::String ("heads of ") + frames + " frames")) << output;
        ASSERT_EQ (other.getNumSamples(), smallest.getNumSamples()) << frames;
        float peak = 0.0f;
        for (int c = 0; c < other.getNumChannels(); ++c)
            for (int f = 0; f < other.getNumSamples(); ++f)
                peak = std::max (peak, std::abs (other.getSample (c, f) - smallest.getSample (c, f)));
        EXPECT_LT (peak, 1e-5f) << frames << " frames against 16384: " << 20.0 * std::log10 (peak) << " dBFS";
    }

    for (const char* wrong : {"1000", "16385", "0", "-16384", "32768x", "large"})
    {
        const auto run = runProgram (
            {renderTool(), "--preload", wrong, path ("kit.json"), path ("x.mid"), path ("x.wav")});
        EXPECT_EQ (run.exitCode, 2) << wrong;
        EXPECT_TRUE (run.output.contains (juce::String ("--preload: \"") + wrong + "\"")) << run.output;
    }
}

TEST_F (RenderToolTest, PathsRelativeToTheWorkingFolderWork)
{
    // Run from the demo folder, as a user in a shell would, naming every file relative to it.
    dropReturns();
    const auto command = "cd " + env.root().getFullPathName().quoted ('\'') + " && exec " +
                         renderTool().quoted ('\'') + " kit/kit.json hits.mid relative.wav";
    const auto run = runProgram ({"/bin/sh", "-c", command});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (onsets (readAudioFile (env.root().getChildFile ("relative.wav")), 48000.0).size(), 5u);
}

TEST_F (RenderToolTest, MixFileSetsTheLevelsThroughTheMixerHost)
{
    dropReturns();
    const auto plain = env.root().getChildFile ("plain.wav");
    const auto mixed = env.root().getChildFile ("mixed.wav");
    const auto mix = env.root().getChildFile ("mix.json");
    ASSERT_TRUE (mix.replaceWithText (R"({"Mixed": {"master": {"volume": -6}}})"));
    ASSERT_EQ (runProgram ({renderTool(), path ("kit/kit.json"), path ("hits.mid"), plain.getFullPathName()})
                   .exitCode,
               0);
    const auto run = runProgram ({renderTool(), "--mix", mix.getFullPathName(), path ("kit/kit.json"),
                                  path ("hits.mid"), mixed.getFullPathName()});
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto a = readAudioFile (plain), b = readAudioFile (mixed);
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    const double ratio = b.getRMSLevel (0, 0, b.getNumSamples()) / a.getRMSLevel (0, 0, a.getNumSamples());
    EXPECT_NEAR (20.0 * std::log10 (ratio), -6.0, 0.05);

    const auto broken = env.root().getChildFile ("broken.json");
    broken.replaceWithText ("[1, 2]");
    // 100,000 buses took JUCE's parser over 20 s: more keys than any mix are refused before it.
    const auto crowded = env.root().getChildFile ("crowded.json");
    std::string buses;
    for (int b = 0; b < 100000; ++b)
        buses += (b > 0 ? ", \"bus:b" : "\"bus:b") + std::to_string (b) + "\": {\"volume\": -1}";
    const auto text = "{\"Mixed\": {" + buses + "}}";
    crowded.replaceWithData (text.data(), text.size());
    for (const auto& file : {broken, crowded, env.root().getChildFile ("absent.json")})
    {
        const auto refused = runProgram ({renderTool(), "--mix", file.getFullPathName(),
                                          path ("kit/kit.json"), path ("hits.mid"), path ("x.wav")});
        EXPECT_EQ (refused.exitCode, 1) << refused.output;
        EXPECT_TRUE (refused.output.contains (file.getFileName() + ": ")) << refused.output;
    }
}

TEST_F (RenderToolTest, MissingOrBrokenInputsFailWithThePathInTheMessage)
{
    const auto notMidi = env.root().getChildFile ("broken.mid");
    notMidi.replaceWithText ("not a MIDI file");
    struct Case
    {
        juce::String kit, midi;
        juce::String mentions;
    };
    const Case cases[] = {{path ("kit/kit.json"), notMidi.getFullPathName(), "broken.mid: "},
                          {path ("kit/kit.json"), path ("missing.mid"), "missing.mid: "},
                          {path ("nothing.json"), path ("hits.mid"), "nothing.json"}};
    for (const auto& c : cases)
    {
        const auto run = runProgram ({renderTool(), c.kit, c.midi, path ("x.wav")});
        EXPECT_EQ (run.exitCode, 1) << run.output;
        EXPECT_TRUE (run.output.contains (c.mentions)) << run.output;
    }
    EXPECT_EQ (runProgram ({renderTool(), path ("kit/kit.json")}).exitCode, 2);
}

TEST_F (RenderToolTest, TheDemoKitCarriesTheProductSkinBesideItsDescription)
{
    const auto skinFile = env.root().getChildFile ("kit/skin/skin.json");
    const auto loaded = drums::skin::loadSkin (skinFile);
    EXPECT_TRUE (loaded.messages.empty())
        << (loaded.messages.empty() ? std::string() : loaded.messages.front());
    ASSERT_FALSE (loaded.skin.pages.empty());
    EXPECT_EQ (loaded.skin.pages.front().id, "drums");
    EXPECT_TRUE (env.root().getChildFile ("kit/skin/art/1x/knob.png").existsAsFile());
}
} // namespace
} // namespace halvek::test
