// The plain-form scan in front of JUCE's XML parser: what passes, what is refused, and that what
// passes never nests deeper in JUCE's parse than the scan counted.
#include "core/platform/XmlTreeFile.h"
#include "tests/support/SmallStack.h"
#include "tests/support/OddFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>

namespace halvek::platform
{
namespace
{
// Built as std::string: appending to a juce::String grows it one piece at a time.
juce::String repeated (const char* text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return juce::String (result);
}

// Counts the element itself and ignores text, so "<a>x</a>" has depth 1 and "<a><b/></a>" depth 2.
// It recurses once per level, so it is meant for trees whose depth is already limited.
int depthOf (const juce::XmlElement& element)
{
    int deepest = 0;
    for (const auto* child : element.getChildIterator())
        if (!child->isTextElement())
            deepest = std::max (deepest, depthOf (*child));
    return deepest + 1;
}
} // namespace

TEST (PlainXml, WhatJuceWritesPassesAndNestsAsCounted)
{
    struct Case
    {
        const char* what;
        juce::String text;
        int deepest; // the smallest limit it passes: elements open around content
    };
    juce::XmlElement config ("APPCONFIG");
    // The value holds quotes, an ampersand, angle brackets and a non-ASCII character, so the text
    // passes only if the scan accepts the escapes that JUCE writes for them.
    config.setAttribute ("kitsFolder", "/data/\"kits\" & <more> 'x' caf\xc3\xa9");
    config.setAttribute ("rate", 48000);
    juce::XmlElement notices ("HALVEK_NOTICES");
    notices.createNewChildElement ("SHOWN")->setAttribute ("key", "welcome");
    notices.createNewChildElement ("SHOWN")->setAttribute ("key", "news");
    // A self-closing element opens nothing: the notices need only 1, for their root, although the
    // tree has two levels. In the sibling case "<b></b>" does open, so r, a and b make 3, and the
    // second a starts again from r instead of adding to the first.
    const Case cases[] = {
        {"config as JUCE writes it", config.toString(), 0},
        {"notices as JUCE writes them", notices.toString(), 1},
        {"children with text", "<a><b>x &amp; y &#60; &#x3E;</b><c/></a>", 2},
        {"comments, instructions, CDATA and white space",
         " <?xml version=\"1.0\"?>\n<!-- <a><a><a> -->\n<?pi <a><a>?><r a='1'\tb = "
         "\"2\"><![CDATA[<a><a><a>]]><!--x-->t</r>",
         1},
        {"quoted brackets and slashes", "<r a=\"/>\" b='</r>'><s c=\"<s><s>\"/></r>", 1},
        {"siblings do not add up", "<r><a><b/></a><a><b></b></a></r>", 3},
        {"anything after the document element is not read", "<r/><a><a><a>", 0},
        {"close tags match any open element", "<r><a></b></z>", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_TRUE (isPlainXmlWithin (c.text, c.deepest));
        // Passing at deepest and failing one below it pins the exact count. A count of 0 has no
        // lower limit to try.
        if (c.deepest > 0)
        {
            EXPECT_FALSE (isPlainXmlWithin (c.text, c.deepest - 1));
        }
        const auto parsed = parseXmlWithin (c.text, c.deepest);
        // The tree may be one level deeper than the count. The config gives depth 1 for count 0
        // and the notices depth 2 for count 1, while the sibling case gives 3 for 3 because its
        // innermost element was counted when it opened.
        ASSERT_NE (parsed, nullptr);
        // An element without content (or only text) adds a level to the tree, not to the parse.
        EXPECT_GE (depthOf (*parsed), c.deepest);
        EXPECT_LE (depthOf (*parsed), c.deepest + 1);
    }
}

TEST (PlainXml, AnythingOutsideThePlainFormIsRefused)
{
    // Position matters for some of these: a processing instruction passes before the document
    // element, as in the test above, but is refused inside it. CDATA is likewise accepted only
    // within an element. A DOCTYPE is refused as such, so entities like the self-referring "a" are
    // never there to expand.
    const char* texts[] = {
        "",
        "   ",
        "<!-- only a comment -->",
        "text<r/>",
        "<r>",
        "<r><a></a>",
        "<r a=\"1/>",
        "<r a=1/>",
        "<r a/>",
        "< r/>",
        "<r =\"x\"/>",
        "<r a=\"&nbsp;\"/>",
        "<r>&unknown;</r>",
        "<r>&#;</r>",
        "<r>&#12345678;</r>",
        "<r>&amp</r>",
        "<r a=\"1\"<!-- -->/>",
        "<r \xc3\xa9=\"1\"/>",
        "<![CDATA[x]]><r/>",
        "<r><!-- unterminated </r>",
        "<r><?pi?>text</r>",
        "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>",
        "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r>&x;</r>",
    };
    for (const auto* text : texts)
    {
        // The full nesting limit is given, and these texts nest at most two deep, so a refusal
        // comes from their form and not from their depth.
        EXPECT_FALSE (isPlainXmlWithin (juce::String::fromUTF8 (text), maxXmlNesting)) << text;
        EXPECT_EQ (parseXmlWithin (juce::String::fromUTF8 (text)), nullptr) << text;
    }
}

TEST (PlainXml, AttributesPerElementAndDifferentNamesAreLimited)
{
    // Attributes a0 … a(n-1) on one element, or one attribute each on n elements of one name.
    const auto oneElement = [] (std::size_t n) {
        std::string text = "<R";
        for (std::size_t i = 0; i < n; ++i)
            text += " a" + std::to_string (i) + "='1'";
        return juce::String (text + "/>");
    };
    // One attribute per element keeps the per-element limit out of play, so only the number of
    // different names can cause the refusal.
    const auto manyElements = [] (std::size_t n) {
        std::string text = "<R>";
        for (std::size_t i = 0; i < n; ++i)
            text += "<E a" + std::to_string (i) + "='1'/>";
        return juce::String (text + "</R>");
    };
    EXPECT_TRUE (isPlainXmlWithin (oneElement (maxXmlAttributes), maxXmlNesting));
    EXPECT_FALSE (isPlainXmlWithin (oneElement (maxXmlAttributes + 1), maxXmlNesting));
    // Element and attribute names share one count: "R", "E" and maxXmlNames - 2 attributes make
    // exactly maxXmlNames, and one attribute more exceeds it.
    EXPECT_TRUE (isPlainXmlWithin (manyElements (maxXmlNames - 2), maxXmlNesting)); // with "R" and "E"
    EXPECT_FALSE (isPlainXmlWithin (manyElements (maxXmlNames - 1), maxXmlNesting));
}

TEST (PlainXml, OverlongFormsCountAsTheCharactersJuceDecodes)
{
    // "\xc0\xbc" is an overlong form of '<': JUCE's parser reads "<a>" in "\xc0\xbc" "a>".
    const auto text = juce::String::fromUTF8 (("<r>" + repeated ("\xc0\xbc"
                                                                 "a>",
                                                                 100))
                                                  .toRawUTF8());
    // Index 3 is just behind "<r>", which shows that JUCE really decodes the two bytes to '<': (0
    // << 6) | 0x3c = 0x3c.
    ASSERT_EQ (text.indexOf ("<a><a>"), 3);
    EXPECT_FALSE (isPlainXmlWithin (text, maxXmlNesting));
    // And "\xc0\xa2" is '"', which ends the value where JUCE ends it.
    const auto quoted = parseXmlWithin (juce::String::fromUTF8 ("<r a=\"\xc0\xa2/>\"/>"));
    // The decoded quote closes the value at once, so the first "/>" ends the element. What remains
    // follows the document element and is not read, which is why the text still parses.
    ASSERT_NE (quoted, nullptr);
    EXPECT_EQ (quoted->getStringAttribute ("a"), "");
}

// Random soups of markup pieces: whenever the scan passes a text, JUCE's parse of it nests no
// deeper than the limit the scan was given.
TEST (PlainXml, NoPassingTextNestsDeeperInJucesParseThanTheLimit)
{
    const char* pieces[] = {"<a>", "</a>", "<b/>", "<c x=\"", "<c x='", "\"",        "'",   ">",
                            "/>",  "<!--", "-->",  "<?",      "?>",     "<![CDATA[", "]]>", "&amp;",
                            "&",   ";",    "t",    " ",       "=",      "<",         "</"};
    // The fixed seed gives the same sequence of random numbers on every run, so a failing text can
    // be reproduced.
    std::mt19937 random (20261216);
    std::uniform_int_distribution<int> pick (0, (int)std::size (pieces) - 1);
    constexpr int limit = 3;
    // These tags can close "<r>" and up to four elements left open by the soup. When fewer are
    // open, the surplus falls behind the document element, where it is ignored.
    const auto closing = repeated ("</a>", 4) + "</r>";
    int passed = 0;
    for (int round = 0; round < 100000; ++round)
    {
        std::string soup ("<r>");
        for (int i = 0; i < 24; ++i)
            soup += pieces[pick (random)];
        const auto text = juce::String (soup) + closing;
        if (!isPlainXmlWithin (text, limit))
            continue;
        ++passed;
        // JUCE's parser is called directly, so the depth is measured on its own reading of the
        // text. A text that passes the scan but that JUCE rejects has no depth to check.
        if (const auto parsed = juce::parseXML (text))
        {
            EXPECT_LE (depthOf (*parsed), limit + 1) << text;
        }
    }
    // Without a minimum of passing texts, a scan that refused everything would satisfy this test.
    EXPECT_GT (passed, 100);
}

class XmlTreeFileTest : public test::IsolatedTest
{
};

TEST_F (XmlTreeFileTest, ADeeplyNestedFileIsUnreadableEvenOnASmallStack)
{
    const auto file = env.root().getChildFile ("config.xml");
    // About 300 KB of nested elements: JUCE's parser alone overflowed an 8 MB stack with it.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?>" + repeated ("<a>", 100000) +
                                       repeated ("</a>", 100000)));
    // The text is well below the 4 MiB cap, so its nesting is what makes it unreadable. The scan
    // has to notice that before JUCE's recursive parser sees the text.
    test::runOnSmallStack ([&] { EXPECT_FALSE (readXmlTreeFile (file, 4 * 1024 * 1024).isValid()); });

    // The limit is inclusive, and a tree of exactly that depth must still parse on the small
    // stack. Raising maxXmlNesting therefore has to keep this passing.
    ASSERT_TRUE (file.replaceWithText (repeated ("<a>", maxXmlNesting) + repeated ("</a>", maxXmlNesting)));
    test::runOnSmallStack ([&] { EXPECT_TRUE (readXmlTreeFile (file, 4 * 1024 * 1024).isValid()); });
    ASSERT_TRUE (
        file.replaceWithText (repeated ("<a>", maxXmlNesting + 1) + repeated ("</a>", maxXmlNesting + 1)));
    EXPECT_FALSE (readXmlTreeFile (file, 4 * 1024 * 1024).isValid());
}

TEST_F (XmlTreeFileTest, TreesComeFromPlainFilesAndUnreadableOnesAreKeptAside)
{
    const auto file = env.root().getChildFile ("notices.xml");
    ASSERT_TRUE (file.replaceWithText ("<ROOT a=\"1\"><CHILD key=\"k\"/></ROOT>"));
    const auto tree = readXmlTreeFile (file, 1000);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getType().toString(), "ROOT");
    // The attribute arrives as text, and the cast turns "1" into the number.
    EXPECT_EQ ((int)tree["a"], 1);
    EXPECT_EQ (tree.getChild (0)["key"].toString(), "k");
    // The text is 35 bytes long, so a cap of 10 refuses a file that was just read successfully.
    EXPECT_FALSE (readXmlTreeFile (file, 10).isValid());
    EXPECT_FALSE (readXmlTreeFile (env.root().getChildFile ("missing.xml"), 1000).isValid());

    // Read before the call, because keepUnreadableFile leaves nothing at the old path.
    const auto text = file.loadFileAsString();
    const auto bad = keepUnreadableFile (file);
    ASSERT_TRUE (bad.has_value());
    // The suffix is added to the full name and does not replace ".xml".
    EXPECT_EQ (*bad, env.root().getChildFile ("notices.xml.bad"));
    EXPECT_EQ (bad->loadFileAsString(), text);
    EXPECT_FALSE (file.exists());
}

TEST_F (XmlTreeFileTest, OnlyRegularFilesAreKeptAsideAndSparseOnesAreMovedNotCopied)
{
    for (const auto& [what, make] : test::specialFiles())
    {
        const auto file = env.root().getChildFile ("config.xml");
        const auto aside = env.root().getChildFile ("config.xml.bad");
        // Each kind uses the same two names, and a refused special file stays where it was, so
        // both must be cleared before the next one is made.
        file.deleteFile();
        aside.deleteFile();
        ASSERT_TRUE (make (file)) << what;
        EXPECT_FALSE (readXmlTreeFile (file, 4 * 1024 * 1024).isValid()) << what;
        const auto bad = keepUnreadableFile (file);
        // Only the sparse file is a regular one. Its size makes it unreadable, but it is still
        // kept aside; for the other kinds no file may appear under the new name.
        const bool regular = std::string_view (what) == "a sparse 50 GB file";
        EXPECT_EQ (bad.has_value(), regular) << what;
        EXPECT_EQ (aside.exists(), regular) << what;
        if (regular)
        {
            // The ll suffix makes the product 64-bit: 50 GiB is 53687091200 bytes, too large for a
            // 32-bit int.
            EXPECT_EQ (aside.getSize(), 50ll * 1024 * 1024 * 1024);
        }
    }
}
} // namespace halvek::platform
