// Whole-file text reads of outside files: regular files only, capped, UTF-8 only.
#include "core/platform/TextFile.h"
#include "tests/support/OddFiles.h"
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
    // The lead byte 0xc3 is followed by a quote instead of a continuation byte. One such fault
    // makes the whole read fail; nothing is repaired or replaced.
    const auto broken = write ("broken.xml", "<A x=\"\xc3\"/>");
    const auto big = write ("big.xml", std::string (2000, 'a'));

    EXPECT_EQ (readTextFile (plain, 1000), juce::String (juce::CharPointer_UTF8 ("<A x=\"caf\xc3\xa9\"/>")));
    // The three bytes of the byte order mark are dropped, so the text starts at its first real
    // character.
    EXPECT_EQ (readTextFile (withMark, 1000), juce::String ("<B/>"));
    EXPECT_EQ (readTextFile (broken, 1000), std::nullopt);
    EXPECT_EQ (readTextFile (big, 1000), std::nullopt);
    // A folder and a missing file both give nullopt here; readWholeFile is the one that tells them
    // apart.
    EXPECT_EQ (readTextFile (folder, 1000), std::nullopt);
    EXPECT_EQ (readTextFile (folder.getChildFile ("missing"), 1000), std::nullopt);
}

TEST_F (TextFileTest, WholeFileReadsRefuseSpecialFilesAndSizesBeyondTheCapWithPathAndProblem)
{
    const auto exact = env.root().getChildFile ("exact.bin");
    ASSERT_TRUE (exact.replaceWithText ("0123456789"));
    // The cap is inclusive: ten bytes pass a cap of 10 and fail a cap of 9.
    const auto read = readWholeFile (exact, 10);
    ASSERT_TRUE (read.bytes.has_value()) << read.error();
    EXPECT_EQ (*read.bytes, "0123456789");
    EXPECT_EQ (readWholeFile (exact, 9).error(), exact.getFullPathName().toStdString() + ": larger than 9 bytes");

    // A name that is not UTF-8 is opened by its bytes.
    const auto folder = env.root().getFullPathName().toStdString();
    // A lone 0xe9 before a dot is not valid UTF-8. The file is therefore made under a plain name
    // and renamed through the C call, which takes the bytes as they are.
    const auto latin1 = folder + "/caf\xe9.bin";
    ASSERT_TRUE (juce::File (folder + "/x").replaceWithText ("abc"));
    ASSERT_EQ (::rename ((folder + "/x").c_str(), latin1.c_str()), 0);
    EXPECT_EQ (readWholeFile (latin1, 100).bytes, std::optional<std::string> ("abc"));

    // Keyed by the descriptions that specialFiles() gives. A kind without an entry here is still
    // required to be refused, but its message is not compared.
    const std::pair<const char*, std::string> expected[] = { { "a FIFO", "not a regular file" },
                                                             { "a link to /dev/zero", "not a regular file" },
                                                             { "a sparse 50 GB file", "larger than 1048576 bytes" } };
    for (const auto& [what, make] : test::specialFiles())
    {
        const auto file = env.root().getChildFile (juce::String ("special ") + what);
        ASSERT_TRUE (make (file)) << what;
        // The cap is 1048576 bytes, the number the sparse file's message must quote. The FIFO and
        // the link must be refused by their type, because opening a FIFO can block without a
        // writer and /dev/zero never ends.
        const auto refused = readWholeFile (file, 1024 * 1024);
        EXPECT_FALSE (refused.bytes.has_value()) << what;
        for (const auto& [kind, problem] : expected)
        {
            if (std::string_view (kind) == what)
            {
                EXPECT_EQ (refused.error(), file.getFullPathName().toStdString() + ": " + problem);
            }
        }
        EXPECT_EQ (readTextFile (file, 1024 * 1024), std::nullopt) << what;
    }
    // problem holds the reason alone; error() puts the path and a colon before it.
    EXPECT_EQ (readWholeFile (env.root(), 100).problem, "not a regular file");
    EXPECT_EQ (readWholeFile (env.root().getChildFile ("missing"), 100).problem, "no such file");
}

// The projection reads characters as JUCE's parsers do, and never past the text's end.
TEST (AsciiProjection, DecodesAsJuceDoesAndStopsAtTheEnd)
{
    const struct
    {
        const char* what;
        std::string bytes;
        // A std::string rather than a char pointer, because one expected result contains a zero
        // byte that would end a C string early.
        std::string projected;
    } cases[] = {
        {"plain ASCII", "{\"a\": [1]}", "{\"a\": [1]}"},
        {"a two-byte character", "x\xc3\xa9y", "x\x80y"},
        {"an overlong '[' reads as '['", "\xc1\x9b" "1", "[1"},
        {"a truncated three-byte lead at the end reads as 0", "ab\xe0", std::string ("ab\0", 3)},
        {"a lead cut short by ASCII, which is read next", "\xe2\x80" "ab", "\x80" "ab"},
        {"a four-byte lead with one continuation left", "a\xf0\x90", "a\x10"},
    };
    // Worked values: 0xc1 0x9b gives (1 << 6) | 0x1b = 91, which is '['. For 0xe2 0x80 before "a",
    // decoding stops at the letter with (2 << 6) | 0 = 128, projected as 0x80, and the letter is
    // then read by itself. 0xf0 0x90 gives 0x10.
    for (const auto& c : cases)
    {
        const auto text = juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size()); // the bytes as they are
        EXPECT_EQ (asciiProjection (text), c.projected) << c.what;
    }
}
} // namespace halvek::platform
