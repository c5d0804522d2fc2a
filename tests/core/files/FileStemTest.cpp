// The kept file name of a path: the same answer as juce::File's for every path asked in turn,
// whether the path is the one before or another.
#include "core/files/FileStem.h"

#include <gtest/gtest.h>

#include <string>

namespace halvek
{
namespace
{
TEST (FileStem, AnswersAsJuceFileForEachPathAskedInTurn)
{
    const char* paths[] = {"/kits/Alpha.hkit", "/kits/Alpha.hkit", "/kits/Beta.json", "/kits/Alpha.hkit",
                           "/a.b/c.d.e",       "/kits/folder/",    "/kits/.hidden",   "/kits/Alpha.hkit"};
    FileStem<juce::String> byText;
    FileStem<std::string> byStdText;
    for (const char* path : paths)
    {
        SCOPED_TRACE (path);
        const auto expected = juce::File (path).getFileNameWithoutExtension();
        EXPECT_EQ (byText.of (juce::String (path)), expected);
        EXPECT_EQ (byStdText.of (std::string (path)), expected);
    }
}
} // namespace
} // namespace halvek
