// The whole road of a kit as users meet it: cut by kitparts, served by nginx over HTTPS, fetched
// by kitfetch into a kits folder, and rendered by the render tool to the same audio as the kit it
// was cut from, sample for sample.
#include "tests/content/support/PlayableKit.h"
#include "tests/support/AudioFile.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/net/TestServers.h"
#include "tools/support/MidiWriting.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// HALVEK_TOOLS is joined to the program's name with a slash, and buildProgram gets that joined
// path.
juce::String tool (const char* name)
{
    return halvek::test::buildProgram ((juce::String (HALVEK_TOOLS) + "/" + name).toRawUTF8());
}
} // namespace

TEST (KitRoad, AKitCutFetchedAndInstalledRendersTheSameAudioAsTheKitItWasCutFrom)
{
    // These locals live until the test ends, so the programs run below find the temporary root,
    // the test authority and the key file still in place.
    halvek::test::TestEnvironment env;
    halvek::test::TrustTestAuthority trust;
    const halvek::test::ContentKeyFile key (env.root().getChildFile ("content.key"));

    const auto source = env.root().getChildFile ("source/TeskGroove.hkit");
    halvek::test::writePlayableKit (source, "TeskGroove", "1.4");
    const auto served = env.root().getChildFile ("served");
    const auto cut =
        halvek::test::runProgram ({tool ("kitparts"), source.getFullPathName(), served.getFullPathName(),
                                   "--name", "TeskGroove", "--part-size", "40000"});
    ASSERT_EQ (cut.exitCode, 0) << cut.output;
    // Three or more part files mean kitfetch has to put the kit together from several pieces; a
    // kit that fitted one part would leave the joins untested.
    ASSERT_GE (served.getChildFile ("parts").getNumberOfChildFiles (juce::File::findFiles), 3);

    halvek::test::NginxServer server (served);
    ASSERT_TRUE (server.isRunning()) << server.problem();
    const auto fetch = halvek::test::runProgram ({tool ("kitfetch"), server.url ("content-v26.json"),
                                                  env.kitsFolder().getFullPathName(), "TeskGroove"});
    const auto installed = env.kitsFolder().getChildFile ("TeskGroove.hkit");
    ASSERT_EQ (fetch.exitCode, 0) << fetch.output;
    // trimEnd drops the line break the tool prints last, so endsWith compares the closing words
    // themselves.
    ASSERT_TRUE (fetch.output.trimEnd().endsWith ("installed: " + installed.getFullPathName()))
        << fetch.output;

    juce::MidiMessageSequence track;
    const int notes[] = {36, 49, 44, 45, 36, 35, 44, 49, 50};
    // Nine notes start at ticks 0 to 1920, and 40 + 10 * i climbs from 40 to 120, inside MIDI's 0
    // to 127.
    for (int i = 0; i < (int)std::size (notes); ++i)
        halvek::tools::addNote (track, notes[i], i * 240, 40 + 10 * i, 120);
    const auto midi = env.root().getChildFile ("notes.mid");
    halvek::tools::writeMidi (midi.getFullPathName().toStdString(), track, 480);

    // Uses EXPECT for the exit code because ASSERT returns without a value, which a lambda
    // returning audio cannot do.
    const auto render = [&] (const juce::File& kit, const char* name)
    {
        const auto out = env.root().getChildFile (name);
        const auto run =
            halvek::test::runProgram ({tool ("render"), kit.getFullPathName(), midi.getFullPathName(),
                                       out.getFullPathName(), "--rate", "48000"});
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return halvek::test::readAudioFile (out);
    };
    const auto expected = render (source, "source.wav");
    const auto actual = render (installed, "installed.wav");

    // More than one second at 48000 Hz. Without this and the next check, two empty or two silent
    // renders would count as equal.
    ASSERT_GT (expected.getNumSamples(), 48000);
    EXPECT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.01f) << "the source kit plays";
    EXPECT_EQ (halvek::test::differingSamples (actual, expected), 0);
}
