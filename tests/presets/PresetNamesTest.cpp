// Preset ids, top folders, the file-name coding of user preset names, user preset files and the
// natural listing order.
#include "presets/FileNameCoding.h"
#include "presets/PresetFileOrder.h"
#include "presets/PresetId.h"
#include "presets/PresetDescription.h"
#include "tests/presets/support/PresetFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace halvek
{
namespace
{
// Table-driven checks of how preset texts become ids, folders, file names and paths, and back
// again. Most tests loop over a local Case array and stream the input into the expectation, so a
// failure names the row that broke. The helper u turns a code point into a one-character string,
// which keeps look-alike characters visible as numbers in the expected values. The path tests
// compare names only, and the data-folder test takes its expected locations from the isolated
// environment.
juce::String u (juce::juce_wchar c)
{
    return juce::String::charToString (c);
}

// Kind 0 belongs to the "factory:" prefix and kind 1 to "user:". Text without a known prefix gives
// kind 1 with an empty path, the same result as a bare "user:". The prefix match is
// case-sensitive, and only the prefix is cut off, so "user:a:b" keeps the path "a:b".
TEST (PresetIdTest, ParsesBothPrefixesAndTreatsEverythingElseAsNoPreset)
{
    struct Case
    {
        const char* text;
        int kind;
        const char* path;
    };
    const Case cases[]{
        {"factory:Factory/Kit A/Warm", 0, "Factory/Kit A/Warm"},
        {"user:Mine/Loud", 1, "Mine/Loud"},
        {"user:", 1, ""},
        {"user:a:b", 1, "a:b"},
        {"factory:", 0, ""},
        {"Factory/Kit A/Warm", 1, ""},
        {"", 1, ""},
        {"FACTORY:x", 1, ""},
    };
    for (const auto& c : cases)
    {
        const auto id = PresetId::parse (c.text);
        EXPECT_EQ (id.kind, c.kind) << c.text;
        EXPECT_EQ (id.path, juce::String (c.path)) << c.text;
    }
    EXPECT_EQ (PresetId::parse ("factory:Factory/Kit A/Warm").toText(), "factory:Factory/Kit A/Warm");
    EXPECT_EQ ((PresetId{1, "Mine/Loud"}).toText(), "user:Mine/Loud");
}

// Folders of kind 0 begin with the source's own segment, so their top folder is the second one:
// "Factory/Kit A/Sub" gives "Kit A" and "Factory" alone gives nothing. Folders of kind 1 have no
// such segment, so the first one counts.
TEST (PresetIdTest, TopFolderIsTheFirstFolderBelowTheSource)
{
    struct Case
    {
        int kind;
        const char* folder;
        const char* top;
    };
    const Case cases[]{
        {0, "Factory/Kit A", "Kit A"}, {0, "Factory/Kit A/Sub", "Kit A"}, {0, "Factory", ""},
        {1, "Kit B", "Kit B"},         {1, "Kit B/Mine", "Kit B"},        {1, "", ""},
    };
    for (const auto& c : cases)
    {
        PresetInfo row;
        row.id.kind = c.kind;
        row.folder = c.folder;
        EXPECT_EQ (presetTopFolder (row), juce::String (c.top)) << c.folder;
    }
}

TEST (FileNameCodingTest, EveryRejectedCharacterHasItsLookAlikeAndComesBack)
{
    struct Case
    {
        juce::juce_wchar plain;
        juce::juce_wchar stored;
    };
    // With the flag false, no two characters share a stored form; this is what lets decoding
    // restore the exact original.
    const Case cases[]{
        {'/', 0x2215}, {'\\', 0x29F5}, {':', 0xA789}, {'*', 0x2217}, {'?', 0xFF1F},
        {'"', 0x02BA}, {'<', 0x02C2},  {'>', 0x02C3}, {'|', 0x2223},
    };
    for (const auto& c : cases)
    {
        const auto text = "a" + u (c.plain) + "b";
        EXPECT_EQ (encodeFileName (text, false), "a" + u (c.stored) + "b") << (int)c.plain;
        EXPECT_EQ (decodeFileName (encodeFileName (text, false), false), text) << (int)c.plain;
    }
    // With the flag true, ':' and '/' are both stored as 0x2215, so the two can't be told apart
    // afterwards. Decoding a plain ':' then gives '/', while with the flag false it stays ':'.
    EXPECT_EQ (encodeFileName ("a:b/c", true), "a" + u (0x2215) + "b" + u (0x2215) + "c");
    EXPECT_EQ (decodeFileName ("a:b", true), "a/b");
    EXPECT_EQ (decodeFileName ("a:b", false), "a:b");
    EXPECT_EQ (encodeFileName (juce::String (juce::CharPointer_UTF8 ("Kick \xe2\x80\x93 \xc3\x9cn\xc3\xaf"
                                                                     "code")),
                               true),
               juce::String (juce::CharPointer_UTF8 ("Kick \xe2\x80\x93 \xc3\x9cn\xc3\xaf"
                                                     "code")));
}

TEST (FileNameCodingTest, MalformedUtf8BecomesReplacementCharacters)
{
    // The literal is split before "b" and "c" because both are hex digits and would otherwise be
    // read as part of the preceding escape.
    const char bytes[] = "a\xc0\xbc"
                         "b\xed\xa0\x80"
                         "c\xff";
    // Each invalid byte gives its own replacement character: two for c0 bc, three for the encoded
    // surrogate ed a0 80 and one for ff. The size minus one keeps the literal's terminator out of
    // the input.
    EXPECT_EQ (encodeFileName (bytes, sizeof (bytes) - 1, true),
               "a" + u (0xFFFD) + u (0xFFFD) + "b" + u (0xFFFD) + u (0xFFFD) + u (0xFFFD) + "c" + u (0xFFFD));
}

TEST (UserPresetFileTest, PathsAreJoinedAsTextInsideTheUserFolder)
{
    const auto base = juce::File::createTempFile ("presets");
    const auto spec = test::fixtureSpec (base);
    const auto folder = base.getChildFile ("User Presets").getFullPathName();
    struct Case
    {
        const char* path;
        const char* expected; // below the user folder; empty: no file
    };
    // Empty, blank, "." and ".." segments are dropped, so "a//  /./b" becomes "a/b" and
    // "../../Loud" can't climb out of the folder. If no segment is left, the name is "Preset". A
    // leading "~" stays an ordinary character, while a backslash or a tab makes the whole path
    // refused.
    const Case cases[]{
        {"Mine/Loud", "Mine/Loud.kdpreset"},
        {"../../Loud", "Loud.kdpreset"},
        {"..", "Preset.kdpreset"},
        {"", "Preset.kdpreset"},
        {"a//  /./b", "a/b.kdpreset"},
        {"~root", "~root.kdpreset"},
        {"~/x", "~/x.kdpreset"},
        {"a\\..\\b", ""},
        {"tab\there", ""},
    };
    for (const auto& c : cases)
    {
        const auto file = userPresetFile (c.path, spec);
        if (*c.expected == 0)
            EXPECT_EQ (file, juce::File()) << c.path;
        else
            EXPECT_EQ (file.getFullPathName(), folder + "/" + c.expected) << c.path;
    }
}

// Digit runs compare by value, so "kit 2" comes before "Kit 10" although '1' sorts before '2' as
// text. Ignoring case puts "alpha" before "Beta".
TEST (PresetFileOrderTest, NaturalOrderIgnoringCase)
{
    juce::StringArray names{"Kit 10", "kit 2", "Kit 1", "alpha", "Beta"};
    std::sort (names.begin(), names.end(),
               [] (const juce::String& a, const juce::String& b)
               { return PresetFileOrder::compare (a, b) < 0; });
    EXPECT_EQ (names.joinIntoString ("|"), "alpha|Beta|Kit 1|kit 2|Kit 10");
}
} // namespace
} // namespace halvek

namespace halvek
{
namespace
{
struct DataFolderTest : test::IsolatedTest
{
};

// A given base is returned as it is, with neither maker nor product appended. Without one, the
// path is built below the configuration home, and an empty maker drops its level instead of
// leaving an empty segment.
TEST_F (DataFolderTest, BaseFolderElseTheProductsConfigFolder)
{
    const auto base = env.root().getChildFile ("base");
    EXPECT_EQ (drums::dataFolder ("Halvek", "Kiru Vazez", base), base);
    EXPECT_EQ (drums::dataFolder ("Halvek", "Kiru Vazez", {}),
               env.configHome().getChildFile ("Halvek/Kiru Vazez"));
    EXPECT_EQ (drums::dataFolder ("", "Kiru Vazez", {}), env.configHome().getChildFile ("Kiru Vazez"));
    auto spec = test::fixtureSpec ({});
    EXPECT_EQ (userPresetsFolder (spec), env.configHome().getChildFile ("Halvek/Kiru Vazez/User Presets"));
}
} // namespace
} // namespace halvek
