// The impulse-response tool's --asset file: a FIFO, a link to /dev/zero or a sparse file is
// refused at once with the path and the problem, and a file whose name is not UTF-8 is read.
#include "tests/support/OddFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace halvek::test
{
namespace
{
juce::String reverbirTool()
{
    return buildProgram (HALVEK_REVERBIR_TOOL);
}

using ReverbIrToolTest = IsolatedTest;

TEST_F (ReverbIrToolTest, SpecialAssetFilesAreRefusedWithPathAndProblem)
{
    const auto out = env.root().getChildFile ("ir.wav").getFullPathName();
    for (const auto& [what, make] : specialFiles())
    {
        const auto asset = env.root().getChildFile (juce::String ("asset-") + juce::String (what).retainCharacters ("abcdefz05"));
        ASSERT_TRUE (make (asset)) << what;
        const auto run = runProgram ({reverbirTool(), "ir_reverb", "--asset", asset.getFullPathName(), out});
        EXPECT_EQ (run.exitCode, 1) << what << ": " << run.output;
        const auto problem = juce::String (what).contains ("sparse") ? ": larger than " : ": not a regular file";
        EXPECT_TRUE (run.output.contains (asset.getFullPathName() + problem)) << what << ": " << run.output;
    }
}

TEST_F (ReverbIrToolTest, AnAssetWhoseNameIsNotUtf8IsRead)
{
    // A short click as a 48 kHz WAV, moved to a name with a Latin-1 byte.
    const auto written = env.root().getChildFile ("click.wav");
    {
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::FileOutputStream> (written);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 48000, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        std::vector<float> click (4800, 0.0f);
        click[0] = 0.5f;
        const float* channels[] = { click.data(), nullptr };
        ASSERT_TRUE (writer->writeFromFloatArrays (channels, 1, (int) click.size()));
    }
    const auto latin1 = env.root().getFullPathName().toStdString() + "/caf\xe9.wav";
    ASSERT_EQ (std::rename (written.getFullPathName().toRawUTF8(), latin1.c_str()), 0);
    // The name's bytes go to the tool as they are, through a shell (the test folders hold no quote).
    const std::string command = "'" + reverbirTool().toStdString() + "' ir_reverb --asset '" + latin1 +
                                "' '" + env.root().getChildFile ("ir.wav").getFullPathName().toStdString() +
                                "' 2>&1";
    std::FILE* pipe = ::popen (command.c_str(), "r");
    ASSERT_NE (pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
        output += buffer;
    EXPECT_EQ (::pclose (pipe), 0) << output;
    EXPECT_NE (output.find ("RT60"), std::string::npos) << output;
}
} // namespace
} // namespace halvek::test
