// The kitimport program as a person runs it: --help, an unknown option (which writes nothing), a
// conversion and its summary, and an error with its exit status.
#include "tests/support/RunProgram.h"
#include "tests/support/TestEnvironment.h"
#include "tests/tools/kitimport/HydrogenFixture.h"

#include <gtest/gtest.h>

namespace halvek::test
{
namespace
{
juce::String kitimport()
{
    return buildProgram (HALVEK_KITIMPORT_TOOL);
}

// The fixture member is built from env.root(), which works because env belongs to the base class
// and so exists before this class's own members. The out folder is only a path beside the kit
// folder; nothing here creates it, so a test can take its existence as a sign that the tool wrote
// something.
class KitImportToolTest : public IsolatedTest
{
protected:
    // One sample and one instrument give the summary its counts of one piece, one trigger and one
    // sample; a change here changes the text that the conversion test expects.
    void SetUp() override
    {
        fixture.writeWav ("kick.wav", {hitSignal (4800, 16)}, 16);
        fixture.writeKit ({{"Kick", {{"kick.wav"}}}});
    }

    juce::String in() const { return fixture.folder.getFullPathName(); }
    juce::File out() const { return env.root().getChildFile ("out"); }

    HydrogenFixture fixture{env.root().getChildFile ("hydrogen")};
};

TEST_F (KitImportToolTest, HelpPrintsTheUsageAndDoesNothingElse)
{
    const auto run = runProgram ({kitimport(), "--help"});
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_TRUE (run.output.startsWith ("usage: kitimport DRUMKIT_FOLDER OUT_FOLDER [--name NAME]"))
        << run.output;
    EXPECT_FALSE (out().exists());
}

// Both folders are valid, so the misspelt option is the only thing to reject. Status 2 marks wrong
// usage, apart from status 1 for a conversion that fails.
TEST_F (KitImportToolTest, AnUnknownOptionIsAnErrorAndWritesNothing)
{
    const auto run = runProgram ({kitimport(), in(), out().getFullPathName(), "--nmae", "X"});
    EXPECT_EQ (run.exitCode, 2);
    EXPECT_TRUE (run.output.contains ("unknown option --nmae")) << run.output;
    EXPECT_TRUE (run.output.contains ("usage: kitimport")) << run.output;
    EXPECT_FALSE (out().exists());
}

TEST_F (KitImportToolTest, ConvertsUnderTheGivenNameAndSaysWhatItWrote)
{
    const auto run = runProgram ({kitimport(), in(), out().getFullPathName(), "--name", "My Kit"});
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // The space in the name shows that it arrives as one argument and reaches the file name
    // unchanged.
    const auto file = out().getChildFile ("My Kit.hkit");
    EXPECT_TRUE (file.existsAsFile());
    // The whole trimmed output is compared, so one extra line of output fails the test.
    EXPECT_EQ (run.output.trim(), "wrote " + file.getFullPathName() + ": 1 pieces, 1 triggers, 1 samples");
}

TEST_F (KitImportToolTest, AnErrorIsPrintedWithItsPathAndEndsWithStatusOne)
{
    // Points the kit at a sample that was never written, so the failure comes from opening the
    // sample.
    fixture.writeKit ({{"Kick", {{"missing.wav"}}}});
    const auto run = runProgram ({kitimport(), in(), out().getFullPathName()});
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_EQ (run.output.trim(),
               fixture.folder.getChildFile ("missing.wav").getFullPathName() + ": cannot open");
    // The count is also zero when the folder was never created, so either outcome passes.
    EXPECT_EQ (out().getNumberOfChildFiles (juce::File::findFilesAndDirectories),
               0); // no temporary file either
}
} // namespace
} // namespace halvek::test
