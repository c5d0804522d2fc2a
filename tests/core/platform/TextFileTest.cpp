// Whole-file text reads of outside files: regular files only, capped, UTF-8 only.
#include "core/platform/TextFile.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace halvek::platform
{
using TextFileTest = test::IsolatedTest;

TEST_F (TextFileTest, ReadsOnlyCappedRegularUtf8Files)
{
    const auto folder = env.root();
    // Each file holds exactly the bytes of its text, no terminating zero.
    auto write = [&] (const char* name, std::string_view bytes) {
        const auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    };
    const auto plain = write ("plain.xml", "<A x=\"caf\xc3\xa9\"/>");
    const auto withMark = write ("bom.xml", "\xef\xbb\xbf<B/>");
    const auto broken = write ("broken.xml", "<A x=\"\xc3\"/>");
    const auto big = write ("big.xml", std::string (2000, 'a'));

    EXPECT_EQ (readTextFile (plain, 1000), juce::String (juce::CharPointer_UTF8 ("<A x=\"caf\xc3\xa9\"/>")));
    EXPECT_EQ (readTextFile (withMark, 1000), juce::String ("<B/>"));
    EXPECT_EQ (readTextFile (broken, 1000), std::nullopt);
    EXPECT_EQ (readTextFile (big, 1000), std::nullopt);
    EXPECT_EQ (readTextFile (folder, 1000), std::nullopt);
    EXPECT_EQ (readTextFile (folder.getChildFile ("missing"), 1000), std::nullopt);
}
} // namespace halvek::platform
